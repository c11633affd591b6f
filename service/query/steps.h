// The steps a query is made of, each behind an interface that the module wires to the
// machine's own DHCP, DNS, download and evaluation children and that tests replace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/common/address_list.h"
#include "service/common/clock.h"
#include "service/common/discovered_url.h"
#include "service/common/name_form.h"
#include "service/common/pac_download.h"
#include "service/common/trace.h"

// Where the PAC URLs come from: DHCP's option 252 and the wpad names under the machine's
// DNS domain, nearest first.
class CandidateSource {
 public:
  virtual ~CandidateSource() = default;
  virtual std::vector<DiscoveredUrl> dhcp_urls(QueryTime deadline, const Trace& trace) = 0;
  virtual std::vector<DiscoveredUrl> dns_urls(const Trace& trace) = 0;
};

// Name lookups, several in flight at once; none outlives this object.
class NameResolver {
 public:
  virtual ~NameResolver() = default;
  // Returns at once; a second start of the same host is the same lookup.
  virtual void start(const std::string& host, NameForm form, QueryTime deadline) = 0;
  // The addresses of a started host, empty when it does not resolve by the deadline given
  // to start.
  virtual AddressList wait(const std::string& host) = 0;
  // After wait: whether the lookup answered at all (a name without addresses included),
  // rather than end without a word (its child killed, its deadline passed).
  virtual bool answered(const std::string& host) const = 0;
};

// Downloads of a script. prepare gets ready (loads the transfer library) while the
// sources are asked; fetch takes the addresses of the URL's host already looked up and
// says what came of it, a download that ended without a word as not ok.
class ScriptFetcher {
 public:
  virtual ~ScriptFetcher() = default;
  virtual void prepare() = 0;
  virtual PacDownload fetch(const std::string& url, const AddressList& addresses,
                            QueryTime deadline) = 0;
  // The search is over: no more downloads.
  virtual void abandon() = 0;
};

// The evaluation of a script. prepare starts the engine as the query begins, since on a LAN
// its start-up takes longer than the steps before the evaluation.
class ScriptEvaluator {
 public:
  virtual ~ScriptEvaluator() = default;
  virtual void prepare() = 0;
  // What FindProxyForURL(url, host) returns; nullopt when the script fails in any way.
  virtual std::optional<std::string> evaluate(const std::string& script, const std::string& url,
                                              QueryTime deadline) = 0;
};

// The steps of one query, and the clock that all its deadlines are read from.
struct QuerySteps {
  CandidateSource& sources;
  NameResolver& resolver;
  ScriptFetcher& fetcher;
  ScriptEvaluator& evaluator;
  ReadClock now;
};
