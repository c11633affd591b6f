// The interface of pac_logon.so, which copies the caller's Kerberos credentials for the
// download child. The child loads it only when a query asks for automatic log-on, and runs
// it as the caller, before it confines itself: the confined child can read neither the
// caller's cache (another user's file once the child is nobody, a keyring, a KCM socket)
// nor write back to it.
#pragma once

#include <string>

extern "C" {

struct PacLogonCopy {
  std::string looked_for;  // the caller's cache, "FILE:/tmp/krb5cc_1000"
  std::string copy;        // the memory cache that holds the copy; empty when none was made
  std::string problem;     // why none was made, for the trace
};

using PacLogonCopyEntry = void (*)(PacLogonCopy* copy);
}

constexpr const char* PAC_LOGON_ENTRY = "proxyscout_logon_copy";
constexpr const char* PAC_LOGON_MODULE_NAME = "pac_logon.so";
