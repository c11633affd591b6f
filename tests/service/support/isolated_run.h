// Runs a piece of a test in a child process set up as the test process itself must not be
// (a network of its own, another user), and hands back the plain value it computed.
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

// In the child: /etc/hosts reads text from now on; false when it cannot be set.
bool isolated_hosts_file(const std::string& text);
// The same for /etc/nsswitch.conf.
bool isolated_nsswitch_file(const std::string& text);

enum class IsolatedRun { DONE, FAILED, SKIPPED };

// The child's side: setup first, then body writes its value into out; SKIPPED when setup
// fails (this machine cannot make the namespaces, the test is not root).
IsolatedRun run_isolated_bytes(const std::function<bool()>& setup,
                               const std::function<void(void* out)>& body, void* out,
                               std::size_t size);

// Setups: a network of its own; this process as nobody/nogroup without supplementary
// groups (root only).
std::function<bool()> isolated_network(IsolatedNetwork network);
bool become_nobody();

// A finding in words, for a check whose value is text: cut at its size.
struct IsolatedText {
  char text[4096];
  static IsolatedText of(const std::string& text);
  std::string str() const { return text; }
};

template <class T>
struct Isolated {
  bool skipped = false;
  std::optional<T> value;  // none when the child died or hung
};

// body's value, after setup.
template <class T>
Isolated<T> run_isolated(const std::function<bool()>& setup, const std::function<T()>& body) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  switch (run_isolated_bytes(
      setup, [&](void* out) { *static_cast<T*>(out) = body(); }, &value, sizeof value)) {
    case IsolatedRun::DONE:
      return {false, value};
    case IsolatedRun::FAILED:
      return {false, std::nullopt};
    case IsolatedRun::SKIPPED:
      break;
  }
  return {true, std::nullopt};
}

// In a network of its own. The resolver's search list in the child is "search.test".
template <class T>
Isolated<T> run_isolated(IsolatedNetwork network, const std::function<T()>& body) {
  return run_isolated<T>(isolated_network(network), body);
}

// As nobody/nogroup: a user's run of the tool. Skipped unless root.
template <class T>
Isolated<T> run_as_nobody(const std::function<T()>& body) {
  return run_isolated<T>(become_nobody, body);
}
