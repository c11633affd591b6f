#include "service/module/session_registry.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::uintptr_t, Session> sessions;
  // Never reused, so a closed handle stays invalid.
  std::uintptr_t next_handle = 1;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::uintptr_t key(HINTERNET handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

HINTERNET open_session(Session session) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const std::uintptr_t handle = r.next_handle++;
  r.sessions.emplace(handle, std::move(session));
  return reinterpret_cast<HINTERNET>(handle);
}

bool close_session(HINTERNET handle) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  return r.sessions.erase(key(handle)) == 1;
}

std::optional<Session> find_session(HINTERNET handle) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const auto found = r.sessions.find(key(handle));
  if (found == r.sessions.end())
    return std::nullopt;
  return found->second;
}
