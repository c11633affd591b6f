// What the download of a script gives the query: the script, or why there is none.
#pragma once

#include <optional>
#include <string>

enum class DownloadFailure {
  none,
  // No script: the server could not be reached, did not answer 200, said too much...
  no_script,
  // The server asked for a log-on (401) that was not given or not taken: the platform's
  // ERROR_WINHTTP_LOGIN_FAILURE.
  logon,
};

struct ScriptDownload {
  std::optional<std::string> script;
  DownloadFailure failure = DownloadFailure::no_script;

  static ScriptDownload of(std::string text) { return {std::move(text), DownloadFailure::none}; }
  static ScriptDownload failed(DownloadFailure why) { return {std::nullopt, why}; }
};
