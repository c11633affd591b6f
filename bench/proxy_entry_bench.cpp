// One proxy list per case, cut to its first entry and split into host and port, by our
// parser and by libcurl's URL API. Both sides start from the same list text and do the same
// cut; ours then fills a whole ProxyUrl, curl's parses and hands out host and port.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "proxy/proxy_url.h"

namespace {

struct ListCase {
  const char* name;
  const char* list;
};

const ListCase LISTS[] = {
    {"plain", "proxy.corp.example:8080"},
    {"http", "http://10.1.2.3:3128"},
    {"https_credentials", "https://alice:s3cr3t@secure-proxy.corp.example:8443"},
    {"socks", "socks://socks.corp.example:1080"},
    {"ipv6", "http://[2001:db8:85a3::8a2e:370:7334]:8080"},
    {"long_host",
     "http://"
     "a-very-long-proxy-host-name-in-a-deeply-nested-subdomain.region-eu-west.datacenter-7"
     ".corp.example.com:3128"},
    {"list_of_four",
     "proxy1.corp.example:8080; proxy2.corp.example:8080; 10.0.0.9:3128; "
     "fallback.corp.example:80"},
};

// Reusing one string keeps both sides free of allocations for the list copy.
void cut_first_entry(std::string& work, const char* list) {
  work.assign(list);
  first_proxy_entry(work);
}

void parse_ours(benchmark::State& state, const char* list) {
  std::string work;
  work.reserve(512);
  ProxyUrl url;
  for (auto _ : state) {
    cut_first_entry(work, list);
    parse_proxy_url(work.c_str(), url);
    benchmark::DoNotOptimize(url);
  }
}

// Entries without a scheme need the guess; socks:// is no scheme curl supports.
constexpr unsigned CURL_FLAGS = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;

// The handle is made once, as a user parsing many entries would; each get hands out a
// copy that must be freed, which is part of curl's cost of reading a part.
void parse_curl(benchmark::State& state, const char* list) {
  std::string work;
  work.reserve(512);
  CURLU* handle = curl_url();
  for (auto _ : state) {
    cut_first_entry(work, list);
    char* host = nullptr;
    char* port = nullptr;
    curl_url_set(handle, CURLUPART_URL, work.c_str(), CURL_FLAGS);
    curl_url_get(handle, CURLUPART_HOST, &host, 0);
    curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    benchmark::DoNotOptimize(host);
    benchmark::DoNotOptimize(port);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(handle);
}

// A timing of a parse that went wrong would compare nothing: both sides must find the
// same host and port in every list before anything is measured.
bool same_host_and_port(const char* list) {
  std::string work;
  cut_first_entry(work, list);
  ProxyUrl url;
  parse_proxy_url(work.c_str(), url);

  CURLU* handle = curl_url();
  char* host = nullptr;
  char* port = nullptr;
  const bool parsed = curl_url_set(handle, CURLUPART_URL, work.c_str(), CURL_FLAGS) == CURLUE_OK &&
                      curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                      curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
  const bool same = parsed && host == std::string(url.host) && std::atoi(port) == url.port;
  if (!same) {
    std::fprintf(stderr, "micro_bench: %s: ours %s:%d, curl %s:%s\n", list, url.host, url.port,
                 host ? host : "-", port ? port : "-");
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(handle);
  return same;
}

const bool REGISTERED = [] {
  for (const ListCase& c : LISTS) {
    if (!same_host_and_port(c.list))
      std::exit(1);
    benchmark::RegisterBenchmark((std::string("parse/ours/") + c.name).c_str(), parse_ours, c.list);
    benchmark::RegisterBenchmark((std::string("parse/curl/") + c.name).c_str(), parse_curl, c.list);
  }
  return true;
}();

}  // namespace
