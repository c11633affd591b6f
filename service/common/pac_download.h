// What one download of a PAC script gave, as the download child reports it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct PacDownload {
  bool ok = false;        // body holds a 200 answer's whole script
  std::string final_url;  // the last URL asked, after the redirects followed
  long status = 0;        // the last answer's HTTP status, 0 when none came
  std::string body;
  // The download ended in a 401: a log-on the server asked for was not given or not taken,
  // the platform's ERROR_WINHTTP_LOGIN_FAILURE.
  bool logon_failed = false;

  std::string encode() const;
  // nullopt for a text that encode did not write.
  static std::optional<PacDownload> decode(std::string_view text);
};
