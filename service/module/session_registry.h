// The live sessions. A handle is an opaque number, never a pointer a caller could forge.
#pragma once

#include <optional>
#include <string>

#include "platform/winhttp.h"

struct Session {
  std::string user_agent;
};

HINTERNET open_session(Session session);
// False for a null, unknown or already closed handle.
bool close_session(HINTERNET handle);
std::optional<Session> find_session(HINTERNET handle);
