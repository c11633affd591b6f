#include "service/common/pac_download.h"

#include "service/common/child_message.h"

std::string PacDownload::encode() const {
  return pack_fields(
      {ok ? "1" : "0", final_url, std::to_string(status), body, logon_failed ? "1" : "0"});
}

std::optional<PacDownload> PacDownload::decode(std::string_view text) {
  FieldReader in(text);
  const auto ok = in.number();
  auto final_url = in.text();
  const auto status = in.number();
  auto body = in.text();
  const auto logon_failed = in.number();
  const auto flag = [](const std::optional<std::int64_t>& n) { return n && (*n == 0 || *n == 1); };
  if (!flag(ok) || !final_url || !status || !body || !flag(logon_failed) || !in.at_end())
    return std::nullopt;
  return PacDownload{*ok == 1, std::move(*final_url), static_cast<long>(*status), std::move(*body),
                     *logon_failed == 1};
}
