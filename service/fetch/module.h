// The interface of pac_fetch.so, the part of the service that links libcurl. Only the
// loader child loads it, so the tool's process never maps libcurl and its dependencies.
#pragma once

#include <optional>
#include <string>

#include "service/common/clock.h"

extern "C" {

// One hop of a download: a redirect is handed back, not followed, so that the caller
// looks up and pins each new host itself.
struct PacFetchHop {
  const char* url;
  const char* user_agent;  // null: no User-Agent header
  const char* addresses;   // of the URL's host, comma separated; ignored for a literal
  QueryTimeCode deadline;
  // Answer a Negotiate challenge of this hop's host, with a Kerberos token for HTTP@host
  // from the default credential cache. Never anything else, never unasked.
  bool negotiate;
};

// What one hop came back with: a 200's body, a redirect's target, or neither and why.
struct PacFetchOutcome {
  long status = 0;                      // the HTTP status, 0 when no answer came
  std::optional<std::string> address;   // where it connected, "192.0.2.1:80"; none: nowhere
  std::optional<std::string> body;      // of a 200 answer, empty or not
  std::optional<std::string> redirect;  // of a 3xx answer, the next URL
  std::string error;                    // why there is neither, for the trace
  // Of a 401 answer, the log-on schemes the server asked for ("Negotiate,NTLM").
  std::string asked_for;
  // Whether a request of ours carried a Negotiate token.
  bool token_sent = false;
};

// libcurl's global set-up, done once before the first request; false when it failed.
using PacFetchInit = bool (*)();

// Sets the whole of *outcome for one hop. May be called again: nothing of one transfer is
// kept for the next.
using PacFetchEntry = void (*)(const PacFetchHop* hop, PacFetchOutcome* outcome);
}

constexpr const char* PAC_FETCH_INIT = "proxyscout_fetch_init";
constexpr const char* PAC_FETCH_ENTRY = "proxyscout_fetch_hop";
constexpr const char* PAC_FETCH_MODULE_NAME = "pac_fetch.so";
