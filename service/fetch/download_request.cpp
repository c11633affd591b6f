#include "service/fetch/download_request.h"

#include "service/common/child_message.h"

std::string DownloadRequest::encode() const {
  return pack_fields({url, user_agent, addresses.encode(), std::to_string(deadline)});
}

std::optional<DownloadRequest> DownloadRequest::decode(std::string_view text) {
  FieldReader in(text);
  auto url = in.text();
  auto user_agent = in.text();
  auto addresses = in.text();
  const auto deadline = in.number();
  if (!url || !user_agent || !addresses || !deadline || !in.at_end())
    return std::nullopt;
  return DownloadRequest{std::move(*url), std::move(*user_agent), AddressList::decode(*addresses),
                         *deadline};
}
