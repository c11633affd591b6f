#include "bench/floor/floor_fetch.h"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string floor_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The final dot: the name as it is, never through the search list.
  if (getaddrinfo((host + ".").c_str(), nullptr, &hints, &found) != 0)
    return {};
  std::string out;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
      continue;
    if (!out.empty())
      out += ',';
    const bool v6 = a->ai_family == AF_INET6;
    out.append(v6 ? "[" : "").append(text).append(v6 ? "]" : "");
  }
  freeaddrinfo(found);
  return out;
}

std::string floor_url_host(const std::string& url) {
  CURLU* parsed = curl_url();
  char* host = nullptr;
  char* scheme = nullptr;
  std::string out;
  if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      std::string(scheme) == "http" && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    out = host;
  curl_free(host);
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return out;
}

std::optional<std::string> floor_get(const std::string& url, const std::string& host,
                                     const std::string& addresses) {
  CURL* curl = curl_easy_init();
  if (!curl)
    return std::nullopt;
  const std::string pin = host + ":80:" + addresses;
  curl_slist* pins = curl_slist_append(nullptr, pin.c_str());
  std::string body;
  long status = 0;
  const bool ok = pins && curl_easy_setopt(curl, CURLOPT_RESOLVE, pins) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2000L) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body) == CURLE_OK &&
                  curl_easy_perform(curl) == CURLE_OK &&
                  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                  status == 200;
  curl_easy_cleanup(curl);
  curl_slist_free_all(pins);
  if (!ok)
    return std::nullopt;
  return body;
}
