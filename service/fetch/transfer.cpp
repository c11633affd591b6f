// pac_fetch.so: the libcurl transfer of a PAC script, loaded only in the fetch child.
#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "service/fetch/module.h"
#include "service/query/limits.h"

namespace {

using std::chrono::steady_clock;

struct Transfer {
  std::string body;
  // The host of the current hop is an address: curl takes it as it is, without a resolver.
  bool literal_host = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Returning less than was offered makes libcurl abort the transfer.
  if (transfer.body.size() + n > PAC_SCRIPT_MAX_BYTES)
    return 0;
  transfer.body.append(data, n);
  return n;
}

// A name that was not pinned would start curl's threaded resolver, which can outlive
// the child's deadline on a silent DNS server: refused instead.
int refuse_own_resolver(void*, void*, void* user) {
  return static_cast<Transfer*>(user)->literal_host ? 0 : 1;
}

struct Hop {
  std::string host;
  long port = 0;
  bool literal = false;
};

std::string url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
    return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// Where a hop goes, as curl itself reads the URL; false for a scheme other than http(s).
bool hop_of(const std::string& text, Hop& hop) {
  CURLU* url = curl_url();
  if (!url)
    return false;
  bool parsed = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  const std::string scheme = parsed ? url_part(url, CURLUPART_SCHEME, 0) : "";
  hop.host = parsed ? url_part(url, CURLUPART_HOST, 0) : "";
  const std::string port = parsed ? url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT) : "";
  curl_url_cleanup(url);
  if ((scheme != "http" && scheme != "https") || hop.host.empty() || port.empty())
    return false;
  hop.port = std::strtol(port.c_str(), nullptr, 10);
  in_addr v4{};
  hop.literal = hop.host.front() == '[' || inet_pton(AF_INET, hop.host.c_str(), &v4) == 1;
  return true;
}

long milliseconds_until(steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
  return std::max<long>(1, static_cast<long>(left.count()));
}

bool configure(CURL* curl, const PacFetchRequest& request, Transfer& transfer) {
  // Redirects are followed here, one hop at a time, so that each new host is pinned first.
  return curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
         // Empty proxy and "*": neither a proxy nor the environment's proxy variables.
         curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(PAC_SCRIPT_MAX_BYTES)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, refuse_own_resolver) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &transfer) == CURLE_OK;
}

// The hop's address pinned, its URL and what is left of the time set.
bool aim(CURL* curl, const PacFetchRequest& request, const std::string& url, const Hop& hop,
         curl_slist*& pins, steady_clock::time_point deadline) {
  if (!hop.literal) {
    std::string addresses;
    if (!request.resolve(request.resolve_context, hop.host.c_str(), &addresses) ||
        addresses.empty())
      return false;
    const std::string pin = hop.host + ":" + std::to_string(hop.port) + ":" + addresses;
    curl_slist* grown = curl_slist_append(pins, pin.c_str());
    if (!grown)
      return false;
    pins = grown;
  }
  const long total = milliseconds_until(deadline);
  const long connect = std::min<long>(total, FETCH_CONNECT_TIMEOUT.count());
  return curl_easy_setopt(curl, CURLOPT_RESOLVE, pins) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total) == CURLE_OK;
}

// The next URL when the answer is a redirect curl itself would have followed.
bool redirect_target(CURL* curl, CURLcode result, std::string& next) {
  long status = 0;
  char* location = nullptr;
  if (result != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
      status < 300 || status >= 400 ||
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
    return false;
  next = location;
  return true;
}

// Every hop of one candidate, redirects included, on one handle.
bool fetch_hops(CURL* curl, const PacFetchRequest& request, Transfer& transfer, curl_slist*& pins,
                std::string& script) {
  const steady_clock::time_point deadline{std::chrono::nanoseconds(request.deadline_ns)};
  std::string url = request.url;
  for (long redirects = 0;; ++redirects) {
    Hop hop;
    if (!hop_of(url, hop) || !aim(curl, request, url, hop, pins, deadline))
      return false;
    transfer.literal_host = hop.literal;
    transfer.body.clear();
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    if (result == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200) {
      script = std::move(transfer.body);
      return true;
    }
    if (redirects == FETCH_MAX_REDIRECTS || !redirect_target(curl, result, url))
      return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_init() {
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_pac(
    const PacFetchRequest* request, std::string* script) {
  CURL* curl = curl_easy_init();
  Transfer transfer;
  curl_slist* pins = nullptr;
  const bool fetched = curl && configure(curl, *request, transfer) &&
                       fetch_hops(curl, *request, transfer, pins, *script);
  // A fresh handle per candidate: no connection, pin or state of one reaches the next.
  curl_easy_cleanup(curl);
  curl_slist_free_all(pins);
  return fetched;
}
