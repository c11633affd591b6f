#include "service/pac_fetch.h"

#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>

#include "service/child_call.h"
#include "service/service_timeouts.h"

namespace {

using std::chrono::steady_clock;

struct Body {
  std::string bytes;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  Body& body = *static_cast<Body*>(user);
  const std::size_t n = size * count;
  // Returning less than was offered makes libcurl abort the transfer.
  if (body.bytes.size() + n > PAC_SCRIPT_MAX_BYTES)
    return 0;
  body.bytes.append(data, n);
  return n;
}

long milliseconds_until(steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
  return std::max<long>(1, static_cast<long>(left.count()));
}

bool configure(CURL* curl, const std::string& url, const std::string& user_agent, Body& body,
               steady_clock::time_point deadline) {
  const long total = milliseconds_until(deadline);
  const long connect = std::min<long>(total, FETCH_CONNECT_TIMEOUT.count());
  return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, FETCH_MAX_REDIRECTS) == CURLE_OK &&
         // Empty proxy and "*": neither a proxy nor the environment's proxy variables.
         curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(PAC_SCRIPT_MAX_BYTES)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERAGENT,
                          user_agent.empty() ? nullptr : user_agent.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body) == CURLE_OK;
}

bool download(const std::string& url, const std::string& user_agent,
              steady_clock::time_point deadline, std::string& script) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return false;
  CURL* curl = curl_easy_init();
  if (!curl)
    return false;
  Body body;
  long status = 0;
  const bool fetched =
      configure(curl, url, user_agent, body, deadline) && curl_easy_perform(curl) == CURLE_OK &&
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
  // The child exits right after: no cleanup, which could wait for a stuck resolver.
  if (fetched)
    script = std::move(body.bytes);
  return fetched;
}

}  // namespace

std::optional<std::string> fetch_pac_script(const std::string& url, const std::string& user_agent,
                                            steady_clock::time_point deadline) {
  return call_in_child(
      [&](std::string& script) { return download(url, user_agent, deadline, script); },
      PAC_SCRIPT_MAX_BYTES, deadline);
}
