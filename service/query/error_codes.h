// The platform's error numbers that a query and the entry points answer with.
#pragma once

#include "platform/winhttp.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
constexpr DWORD ERROR_WINHTTP_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166;
constexpr DWORD ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT = 12167;
constexpr DWORD ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;

// The platform's name of a query's outcome, for the trace.
constexpr const char* query_outcome_name(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return "success";
    case ERROR_WINHTTP_LOGIN_FAILURE:
      return "ERROR_WINHTTP_LOGIN_FAILURE";
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
      return "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT";
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
      return "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT";
    case ERROR_WINHTTP_AUTODETECTION_FAILED:
      return "ERROR_WINHTTP_AUTODETECTION_FAILED";
  }
  return "error";
}
