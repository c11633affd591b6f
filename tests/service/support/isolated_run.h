// Runs a piece of a test in a child process with a network of its own, and hands back
// the plain value it computed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

enum class IsolatedNetwork {
  // Only a loopback; the resolver points at it, where nothing listens: lookups are refused.
  NO_DNS,
  // The same with a DNS server on it that takes every question and answers none.
  SILENT_DNS,
  // The same with a DNS server that answers every question "no such name" and keeps the
  // names it was asked (isolated_dns_questions()).
  NXDOMAIN_DNS,
};

// In the child: the names the NXDOMAIN server was asked so far, in order, one per line.
std::string isolated_dns_questions();

enum class IsolatedRun { DONE, FAILED, SKIPPED };

// The child's side, its value written into out; SKIPPED when this machine cannot make
// the namespaces (not root).
IsolatedRun run_isolated_bytes(IsolatedNetwork network, const std::function<void(void* out)>& body,
                               void* out, std::size_t size);

template <class T>
struct Isolated {
  bool skipped = false;
  std::optional<T> value;  // none when the child died or hung
};

// body's value. The resolver's search list in the child is "search.test".
template <class T>
Isolated<T> run_isolated(IsolatedNetwork network, const std::function<T()>& body) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  switch (run_isolated_bytes(
      network, [&](void* out) { *static_cast<T*>(out) = body(); }, &value, sizeof value)) {
    case IsolatedRun::DONE:
      return {false, value};
    case IsolatedRun::FAILED:
      return {false, std::nullopt};
    case IsolatedRun::SKIPPED:
      break;
  }
  return {true, std::nullopt};
}
