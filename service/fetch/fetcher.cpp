#include "service/fetch/fetcher.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "service/common/child_module.h"
#include "service/common/limits.h"
#include "service/fetch/download_child.h"
#include "service/fetch/download_request.h"
#include "service/fetch/logon_module.h"

namespace {

// The loader reads the module and its libraries, nothing else of the tool's; the caller's
// credentials it copies before it confines itself.
ChildConfinement download_confinement(const std::optional<std::string>& fetch_module,
                                      const std::shared_ptr<FetchLogon>& logon,
                                      const Trace& trace) {
  ChildConfinement confinement = module_child_confinement(DOWNLOAD_CHILD, fetch_module, trace);
  if (logon->asked) {
    std::optional<std::string> logon_module;
    if (fetch_module)
      logon_module =
          (std::filesystem::path(*fetch_module).parent_path() / PAC_LOGON_MODULE_NAME).string();
    confinement.before_confining([logon_module, logon] { copy_credentials(logon_module, *logon); });
  }
  return confinement;
}

std::shared_ptr<FetchLogon> logon_of(bool auto_logon) {
  auto logon = std::make_shared<FetchLogon>();
  logon->asked = auto_logon;
  return logon;
}

}  // namespace

// The state is the child's own once it is forked: what the confinement's step writes, the
// work reads.
PacFetcher::PacFetcher(std::optional<std::string> fetch_module, const std::string& user_agent,
                       const Trace& trace, ReadClock now, bool auto_logon)
    : fetch_module_(std::move(fetch_module)),
      user_agent_(user_agent),
      trace_(trace),
      now_(std::move(now)),
      logon_(logon_of(auto_logon)) {}

PacFetcher::~PacFetcher() = default;

void PacFetcher::prepare() {
  if (!loader_)
    loader_.emplace([fetch_module = fetch_module_, logon = logon_,
                     trace = trace_] { return load_downloads(fetch_module, logon, trace); },
                    now_, download_confinement(fetch_module_, logon_, trace_));
}

void PacFetcher::abandon() {
  if (loader_)
    loader_->abandon();
}

PacDownload PacFetcher::fetch(const std::string& url, const AddressList& addresses,
                              QueryTime deadline) {
  prepare();
  const DownloadRequest download{url, user_agent_, addresses, encode_query_time(deadline)};
  const Result<std::string> report =
      loader_->call(download.encode(), PAC_DOWNLOAD_REPORT_MAX_BYTES, deadline);
  std::optional<PacDownload> result = report ? PacDownload::decode(*report) : std::nullopt;
  if (!result)
    return PacDownload{false, url, 0, {}, false};
  return std::move(*result);
}
