#include "service/common/pac_download.h"

#include "service/common/child_message.h"

std::string PacDownload::encode() const {
  return pack_fields({ok ? "1" : "0", final_url, std::to_string(status), body});
}

std::optional<PacDownload> PacDownload::decode(std::string_view text) {
  FieldReader in(text);
  const auto ok = in.number();
  auto final_url = in.text();
  const auto status = in.number();
  auto body = in.text();
  if (!ok || (*ok != 0 && *ok != 1) || !final_url || !status || !body || !in.at_end())
    return std::nullopt;
  return PacDownload{*ok == 1, std::move(*final_url), static_cast<long>(*status), std::move(*body)};
}
