#include "service/module/system_steps.h"

#include <optional>

#include "service/common/local_address.h"
#include "service/common/module_path.h"
#include "service/common/url_host.h"
#include "service/dhcp/wpad.h"
#include "service/dns/name_lookups.h"
#include "service/dns/wpad.h"
#include "service/fetch/fetcher.h"
#include "service/fetch/module.h"
#include "service/pac/engine_module.h"
#include "service/pac/evaluator.h"

namespace {

class MachineSources : public CandidateSource {
 public:
  explicit MachineSources(ReadClock now) : now_(now) {}
  std::vector<DiscoveredUrl> dhcp_urls(QueryTime deadline, const Trace& trace) override {
    return dhcp_wpad_urls(deadline, now_, trace);
  }
  std::vector<DiscoveredUrl> dns_urls(const Trace& trace) override { return dns_wpad_urls(trace); }

 private:
  ReadClock now_;
};

class ChildLookups : public NameResolver {
 public:
  ChildLookups(const Trace& trace, ReadClock now) : lookups_(trace, now) {}
  void start(const std::string& host, NameForm form, QueryTime deadline) override {
    lookups_.start(host, form, deadline);
  }
  AddressList wait(const std::string& host) override { return lookups_.wait(host); }
  bool answered(const std::string& host) const override { return lookups_.answered(host); }
  void abandon() { lookups_.abandon(); }

 private:
  NameLookups lookups_;
};

class ChildFetcher : public ScriptFetcher {
 public:
  ChildFetcher(const std::string& user_agent, bool auto_logon, const Trace& trace, ReadClock now)
      : user_agent_(user_agent), auto_logon_(auto_logon), trace_(trace), now_(now) {}
  void prepare() override {
    if (!fetcher_)
      fetcher_.emplace(sibling_module_path(PAC_FETCH_MODULE_NAME).value_or(std::string()),
                       user_agent_, trace_, now_, auto_logon_);
  }
  PacDownload fetch(const std::string& url, const AddressList& addresses,
                    QueryTime deadline) override {
    prepare();
    return fetcher_->fetch(url, addresses, deadline);
  }
  void abandon() override {
    if (fetcher_)
      fetcher_->abandon();
  }

 private:
  std::string user_agent_;
  bool auto_logon_;
  Trace trace_;
  ReadClock now_;
  std::optional<PacFetcher> fetcher_;
};

class ChildEvaluator : public ScriptEvaluator {
 public:
  ChildEvaluator(const Trace& trace, ReadClock now) : trace_(trace), now_(now) {}
  void prepare() override {
    if (!evaluator_)
      evaluator_.emplace(sibling_module_path(PAC_EVAL_MODULE_NAME).value_or(std::string()), trace_,
                         now_);
  }
  std::optional<std::string> evaluate(const std::string& script, const std::string& url,
                                      QueryTime deadline) override {
    prepare();
    return evaluator_->evaluate({script, url, url_host(url).value_or(std::string()),
                                 local_ipv4_address().value_or(std::string()), local_addresses()},
                                deadline);
  }
  void abandon() {
    if (evaluator_)
      evaluator_->abandon();
  }

 private:
  Trace trace_;
  ReadClock now_;
  std::optional<PacEvaluator> evaluator_;
};

}  // namespace

// Declared in the order they are to be released: the evaluator last, since its child is
// the one still working when a query ends.
struct SystemSteps::Parts {
  Parts(const std::string& user_agent, bool auto_logon, const Trace& trace, ReadClock now)
      : evaluator(trace, now),
        fetcher(user_agent, auto_logon, trace, now),
        lookups(trace, now),
        sources(now),
        now(now) {}
  ChildEvaluator evaluator;
  ChildFetcher fetcher;
  ChildLookups lookups;
  MachineSources sources;
  ReadClock now;
};

SystemSteps::SystemSteps(const std::string& user_agent, bool auto_logon, const Trace& trace,
                         ReadClock now)
    : parts_(std::make_unique<Parts>(user_agent, auto_logon, trace, now)) {}

// Every child is killed before any is reaped, so that they end side by side.
SystemSteps::~SystemSteps() {
  parts_->evaluator.abandon();
  parts_->fetcher.abandon();
  parts_->lookups.abandon();
}

QuerySteps SystemSteps::steps() {
  return {parts_->sources, parts_->lookups, parts_->fetcher, parts_->evaluator, parts_->now};
}
