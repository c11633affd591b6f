// The download child's own code: the copy of the caller's credentials it makes before it
// confines itself, and the work that answers each download request once it is confined.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service/common/child_call.h"
#include "service/common/trace.h"
#include "service/fetch/logon_module.h"

// What the child has for log-on, made as the caller before it confined itself.
struct FetchLogon {
  bool asked = false;
  PacLogonCopy copy;
};

// As the caller, before confining: the copy of the caller's tickets that GSS-API finds
// through KRB5CCNAME, made by the module at logon_module. Without one, none is named, so
// nothing of the caller's can be used later.
void copy_credentials(const std::optional<std::string>& logon_module, FetchLogon& logon);

// Confined: loads and initialises fetch_module (libcurl) before any request comes, and
// gives the work that answers a DownloadRequest with its PacDownload.
ChildWork load_downloads(const std::optional<std::string>& fetch_module,
                         std::shared_ptr<const FetchLogon> logon, const Trace& trace);
