// What the service asks the loader child to download, and its encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/common/address_list.h"
#include "service/common/clock.h"

struct DownloadRequest {
  std::string url;
  std::string user_agent;
  AddressList addresses;  // of the URL's host
  QueryTimeCode deadline = 0;

  std::string encode() const;
  // nullopt for a text that encode did not write.
  static std::optional<DownloadRequest> decode(std::string_view text);
};
