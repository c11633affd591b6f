// The interface of pac_fetch.so, the part of the service that links libcurl. Only the
// loader child loads it, so the tool's process never maps libcurl and its dependencies.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// The numeric addresses of host, comma separated as CURLOPT_RESOLVE takes them; false
// when the name does not resolve.
using PacFetchResolve = bool (*)(void* context, const char* host, std::string* addresses);

struct PacFetchRequest {
  const char* url;
  const char* user_agent;    // null: no User-Agent header
  std::int64_t deadline_ns;  // steady_clock, since its epoch
  // Every host the transfer reaches, redirects included, is resolved here; curl starts
  // no resolver of its own.
  PacFetchResolve resolve;
  void* resolve_context;
};

// libcurl's global set-up, done once before the first request; false when it failed.
using PacFetchInit = bool (*)();

// The body of a 200 answer, after at most FETCH_MAX_REDIRECTS redirects. May be called
// again for the next candidate: nothing of one transfer is kept for the next.
using PacFetchEntry = bool (*)(const PacFetchRequest* request, std::string* script);
}

constexpr const char* PAC_FETCH_INIT = "proxyscout_fetch_init";
constexpr const char* PAC_FETCH_ENTRY = "proxyscout_fetch_pac";
constexpr const char* PAC_FETCH_MODULE_NAME = "pac_fetch.so";
