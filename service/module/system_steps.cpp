#include "service/module/system_steps.h"

#include <initializer_list>

#include "service/common/module_path.h"
#include "service/dhcp/dhcp_step.h"
#include "service/dns/dns_step.h"
#include "service/dns/host_lookups.h"
#include "service/fetch/fetcher.h"
#include "service/fetch/module.h"
#include "service/pac/engine/engine_module.h"
#include "service/pac/evaluator.h"

// Declared in the order they are to be released: the evaluator last, since its child is
// the one still working when a query ends.
struct SystemSteps::Parts {
  Parts(const std::string& user_agent, bool auto_logon, const Trace& trace, const ReadClock& now)
      : evaluator(sibling_module_path(PAC_EVAL_MODULE_NAME), trace, now),
        fetcher(sibling_module_path(PAC_FETCH_MODULE_NAME), user_agent, trace, now, auto_logon),
        lookups(trace, now),
        dns(),
        dhcp(now),
        now(now) {}
  PacEvaluator evaluator;
  PacFetcher fetcher;
  HostLookups lookups;
  DnsStep dns;
  DhcpStep dhcp;
  ReadClock now;
};

SystemSteps::SystemSteps(const std::string& user_agent, bool auto_logon, const Trace& trace,
                         ReadClock now)
    : parts_(std::make_unique<Parts>(user_agent, auto_logon, trace, now)) {}

// Every child is killed before any is reaped, so that they end side by side.
SystemSteps::~SystemSteps() {
  for (QueryStep* step : std::initializer_list<QueryStep*>{
           &parts_->evaluator, &parts_->fetcher, &parts_->lookups, &parts_->dns, &parts_->dhcp})
    step->abandon();
}

QuerySteps SystemSteps::steps() {
  return {parts_->dhcp,    parts_->dns,       parts_->lookups,
          parts_->fetcher, parts_->evaluator, parts_->now};
}
