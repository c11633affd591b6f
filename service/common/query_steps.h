// The steps a query is made of, each behind an interface its step implements and tests
// replace: the decider sees them only through these, the module wires the machine's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/common/address_list.h"
#include "service/common/clock.h"
#include "service/common/discovered_url.h"
#include "service/common/name_form.h"
#include "service/common/pac_download.h"
#include "service/common/result.h"
#include "service/common/trace.h"

// Every step's lifecycle. prepare starts what the step will need as the query begins, so
// that it overlaps the steps before; abandon kills what it still runs without waiting for
// its end, so that every step's children end side by side. A step with nothing to start or
// kill keeps these as they are.
class QueryStep {
 public:
  virtual ~QueryStep() = default;
  virtual void prepare() {}
  virtual void abandon() {}
};

// DHCP's option 252, nearest first.
class DhcpUrlSource : public QueryStep {
 public:
  virtual std::vector<DiscoveredUrl> dhcp_urls(QueryTime deadline, const Trace& trace) = 0;
};

// The wpad names under the machine's DNS domain, nearest first.
class DnsUrlSource : public QueryStep {
 public:
  virtual std::vector<DiscoveredUrl> dns_urls(const Trace& trace) = 0;
};

// Name lookups, several in flight at once; none outlives this object.
class NameResolver : public QueryStep {
 public:
  // Returns at once; a second start of the same host is the same lookup.
  virtual void start(const std::string& host, NameForm form, QueryTime deadline) = 0;
  // The addresses of a started host by the deadline given to start, or why there are
  // none: the name has no address, or its lookup ended without a word.
  virtual Result<AddressList> wait(const std::string& host) = 0;
};

// Downloads of a script. prepare loads the transfer library; fetch takes the addresses of
// the URL's host already looked up and says what came of it, a download that ended without
// a word as not ok; abandon says the search is over: no more downloads.
class ScriptFetcher : public QueryStep {
 public:
  virtual PacDownload fetch(const std::string& url, const AddressList& addresses,
                            QueryTime deadline) = 0;
};

// The evaluation of a script. prepare starts the engine, since on a LAN its start-up takes
// longer than the steps before the evaluation.
class ScriptEvaluator : public QueryStep {
 public:
  // What FindProxyForURL(url, host) returns; nullopt when the script fails in any way.
  virtual std::optional<std::string> evaluate(const std::string& script, const std::string& url,
                                              QueryTime deadline) = 0;
};
