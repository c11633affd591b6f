// The confinement of a child that handles data from the network (a download, a PAC
// script): an unprivileged identity, no capability, no_new_privs and a seccomp filter that
// ends the child on any system call it does not need (the call is never made); where the
// kernel has them, Landlock and an empty network namespace too.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "service/common/trace.h"

// What one kind of child needs; everything else is taken away.
struct ChildProfile {
  const char* name;     // in trace lines
  bool resolves_names;  // looks names up itself: DNS sockets, the resolver's files
  bool connects;        // opens TCP connections to any host and port
  bool threads;         // its library starts threads of its own
  bool own_network;     // runs in an empty network namespace of its own
};

// The service's children. A lookup child asks the name servers; the download child also
// connects anywhere, to the script's host and to those it redirects to; the evaluation
// child runs the engine's threads and asks the parent for names, so it needs no network.
constexpr ChildProfile LOOKUP_CHILD{"lookup", true, false, false, false};
constexpr ChildProfile DOWNLOAD_CHILD{"download", true, true, false, false};
constexpr ChildProfile EVALUATION_CHILD{"evaluation", false, false, true, true};

class ChildConfinement {
 public:
  // In the parent, before the fork: the unprivileged identity is looked up here, so the
  // child needs no name service. readable:
  // paths the child may read beyond the system's libraries and configuration (a module's directory,
  // say).
  ChildConfinement(const ChildProfile& profile, std::vector<std::string> readable, Trace trace);

  // In the child, before it reads network data or sets up the library that will. False
  // when any mandatory step failed; the trace says which, and the child must do no work.
  // Landlock and the network namespace are skipped, with a trace line, where the kernel
  // lacks them.
  bool apply() const;

  // Work the child does as the caller, before anything is taken away: what the
  // confinement would keep from it (a copy of the caller's credentials, say).
  void before_confining(std::function<void()> work) { as_caller_ = std::move(work); }

  const Trace& trace() const { return trace_; }
  const char* name() const { return profile_.name; }

 private:
  bool fail(const char* step, int error) const;

  ChildProfile profile_;
  std::vector<std::string> readable_;
  Trace trace_;
  std::function<void()> as_caller_;
  bool identity_found_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};
