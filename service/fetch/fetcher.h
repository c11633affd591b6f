// Downloads of a PAC script for one query.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service/common/address_list.h"
#include "service/common/child_call.h"
#include "service/common/clock.h"
#include "service/common/pac_download.h"
#include "service/common/query_steps.h"
#include "service/common/trace.h"

struct FetchLogon;

// A loader child starts on prepare (or the first download, if none came first) and loads
// fetch_module (pac_fetch.so, the part that links libcurl), so that the load overlaps the DHCP wait
// and the name lookups; it is killed with this object. It confines itself before it loads anything;
// trace tells when that fails.
class PacFetcher final : public ScriptFetcher {
 public:
  // Deadlines are read on now. With auto_logon, a server's Negotiate challenge is answered
  // with the caller's Kerberos ticket: the child copies the caller's credential cache
  // (pac_logon.so, beside fetch_module) as the caller, before it confines itself.
  // fetch_module: the full path of pac_fetch.so; none when it is not known, and then no
  // download starts.
  PacFetcher(std::optional<std::string> fetch_module, const std::string& user_agent,
             const Trace& trace, ReadClock now, bool auto_logon = false);
  ~PacFetcher() override;

  void prepare() override;

  // The body of a 200 answer to url, whose host the caller looked up: http or https only, redirects
  // too (at most FETCH_MAX_REDIRECTS, each new host looked up in the loader), never through a
  // proxy, at most PAC_SCRIPT_MAX_BYTES, by the deadline. Not ok on any failure; a 401 that
  // ends a hop is a log-on failure, whatever the server asked for; a child that ends
  // without its report leaves the status 0 and the final URL url.
  PacDownload fetch(const std::string& url, const AddressList& addresses,
                    QueryTime deadline) override;

  // Kills the loader once the search is over; its exit overlaps the evaluation, and the
  // destructor reaps it.
  void abandon() override;

 private:
  std::optional<std::string> fetch_module_;
  std::string user_agent_;
  Trace trace_;
  ReadClock now_;
  std::shared_ptr<FetchLogon> logon_;
  std::optional<EarlyChild> loader_;
};
