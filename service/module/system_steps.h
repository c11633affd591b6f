// A query's steps wired to the machine: its DHCP and DNS, name lookups, the download and
// evaluation children. Built per query; no child starts before its step asks for it. Every
// step, and the decider, read their deadlines on the clock given. auto_logon: the query's
// fAutoLogonIfChallenged, whether a Negotiate challenge is answered with the caller's
// Kerberos ticket.
#pragma once

#include <memory>
#include <string>

#include "service/common/clock.h"
#include "service/common/trace.h"
#include "service/query/decider.h"

class SystemSteps {
 public:
  SystemSteps(const std::string& user_agent, bool auto_logon, const Trace& trace, ReadClock now);
  ~SystemSteps();
  SystemSteps(const SystemSteps&) = delete;
  SystemSteps& operator=(const SystemSteps&) = delete;

  QuerySteps steps();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
