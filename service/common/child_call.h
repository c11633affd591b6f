// Runs a piece of work in a forked child and takes back only the text it produces.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "service/common/clock.h"
#include "service/common/confine.h"
#include "service/common/result.h"

// What a child does with one request: its result, or why it has none. The reason crosses
// to the parent, cut to a few hundred bytes.
using ChildWork = std::function<Result<std::string>(const std::string& request)>;

// How the parent answers what a child asks while it works on a request (ask_parent).
using ParentAnswers = std::function<std::string(const std::string& question)>;

// A child forked ahead of its work, so that what the work needs first (loading a library,
// setting up an interpreter) overlaps whatever the parent waits for meanwhile. prepare
// runs in the child at once and gives the work that answers each request, one at a time.
// The destructor kills and reaps the child: once it is gone, so are its threads and the
// socket. In a host with other threads the child may find a lock that another thread held
// at the fork; it then hangs and is killed at the deadline like any other overrun.
// Of the parent's descriptors the child keeps only the standard streams, its socket and
// its trace's. With a confinement, it confines itself before prepare runs; where that
// fails it answers every request with a failure. A confined child that dies of a signal
// the parent did not send is named in its trace with the signal and, for a call its filter
// forbids, the call.
class EarlyChild {
 public:
  // Its deadlines are read on now.
  EarlyChild(std::function<ChildWork()> prepare, ReadClock now,
             std::optional<ChildConfinement> confinement = std::nullopt);
  ~EarlyChild();
  EarlyChild(const EarlyChild&) = delete;
  EarlyChild& operator=(const EarlyChild&) = delete;

  // The result of one request, or why there is none: the work's own reason when it failed,
  // else the child died, overran the deadline or said more than max_bytes. A child that
  // overran is killed; the next call starts a new one. Questions the child asks meanwhile
  // are answered by answer (with empty text without it); each is at most max_bytes, and
  // answering them counts against the deadline.
  Result<std::string> call(const std::string& request, std::size_t max_bytes, QueryTime deadline,
                           const ParentAnswers& answer = nullptr);
  // The two halves of call, for a caller that has other work between them.
  bool send(const std::string& request, QueryTime deadline);
  Result<std::string> receive(std::size_t max_bytes, QueryTime deadline,
                              const ParentAnswers& answer = nullptr);

  // Kills the child without waiting for its end, so that its exit overlaps the caller's
  // next work; the destructor reaps it.
  void abandon();

  // Whether the last call or receive ended without the child's reply, a failure
  // included: it died, overran the deadline or said too much.
  bool lost() const { return lost_; }

 private:
  void start();
  void stop();

  void read_trapped_call();
  // The trace line of a child that died of a signal not of the parent's sending.
  void trace_death(int status) const;

  std::function<ChildWork()> prepare_;
  std::optional<ChildConfinement> confinement_;
  ReadClock now_;
  pid_t pid_ = -1;
  int socket_ = -1;
  bool killed_ = false;
  bool lost_ = false;
  std::int32_t trapped_call_ = -1;  // the call its filter trapped, as the child reported it
};

// In a child's work: the parent's answer to question, so that what the child may not do
// itself (such as use the network) is done by the parent. nullopt outside a child's work
// or when the parent is gone.
std::optional<std::string> ask_parent(const std::string& question);

// One piece of work in a child of its own, gone when this returns.
Result<std::string> call_in_child(const std::function<Result<std::string>()>& work,
                                  std::size_t max_bytes, QueryTime deadline, ReadClock now,
                                  std::optional<ChildConfinement> confinement = std::nullopt);
