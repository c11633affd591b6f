// How a process is confined, as /proc/<pid>/status shows it, and the children a thread
// of this process forked.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ConfinementFields {
  std::string uid, gid, groups, cap_inh, cap_prm, cap_eff, cap_bnd, cap_amb, no_new_privs, seccomp;
  bool operator==(const ConfinementFields&) const = default;

  // One line, in the order of the status file.
  std::string text() const {
    return "Uid " + uid + " Gid " + gid + " Groups [" + groups + "] CapInh " + cap_inh +
           " CapPrm " + cap_prm + " CapEff " + cap_eff + " CapBnd " + cap_bnd + " CapAmb " +
           cap_amb + " NoNewPrivs " + no_new_privs + " Seccomp " + seccomp;
  }

  // Empty fields when the process is gone.
  static ConfinementFields of(pid_t pid) {
    ConfinementFields f;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos)
        continue;
      std::istringstream words(line.substr(colon + 1));
      std::string value, word;
      while (words >> word)
        value += (value.empty() ? "" : " ") + word;
      const std::string name = line.substr(0, colon);
      for (auto [field, member] : {std::pair{"Uid", &f.uid},
                                   {"Gid", &f.gid},
                                   {"Groups", &f.groups},
                                   {"CapInh", &f.cap_inh},
                                   {"CapPrm", &f.cap_prm},
                                   {"CapEff", &f.cap_eff},
                                   {"CapBnd", &f.cap_bnd},
                                   {"CapAmb", &f.cap_amb},
                                   {"NoNewPrivs", &f.no_new_privs},
                                   {"Seccomp", &f.seccomp}}) {
        if (name == field)
          *member = value;
      }
    }
    return f;
  }

  // What a child confined by this process shows: nobody/nogroup and no bounding set if
  // this process is root, else its own identity and bounding set; never a capability.
  static ConfinementFields expected_of_child() {
    const ConfinementFields self = of(getpid());
    const auto four = [](unsigned id) {
      const std::string n = std::to_string(id);
      return n + " " + n + " " + n + " " + n;
    };
    const std::string none = "0000000000000000";
    ConfinementFields f{self.uid, self.gid,     self.groups, none, none,
                        none,     self.cap_bnd, none,        "1",  "2"};
    if (geteuid() == 0) {
      const passwd* user = getpwnam("nobody");
      const group* grp = getgrnam("nogroup");
      f.uid = user ? four(user->pw_uid) : "no nobody";
      f.gid = grp ? four(grp->gr_gid) : "no nogroup";
      f.groups.clear();
      f.cap_bnd = none;
    }
    return f;
  }
};

// The children the calling thread forked and has not reaped.
inline std::vector<pid_t> children_of_this_thread() {
  std::ifstream list("/proc/self/task/" + std::to_string(gettid()) + "/children");
  std::vector<pid_t> pids;
  for (pid_t pid = 0; list >> pid;)
    pids.push_back(pid);
  return pids;
}

// Empty when child shows what ConfinementFields::expected_of_child says; else both. A child
// in a namespace of its own (the evaluation child, which has no network) may have dropped
// its bounding set even when this process is not root: less is never a mismatch.
inline std::string confinement_mismatch(pid_t child) {
  const ConfinementFields actual = ConfinementFields::of(child);
  ConfinementFields expected = ConfinementFields::expected_of_child();
  if (actual.cap_bnd == "0000000000000000")
    expected.cap_bnd = actual.cap_bnd;
  return actual == expected ? "" : "actual   " + actual.text() + "\nexpected " + expected.text();
}

// The same for the one child the calling thread has.
inline std::string only_child_mismatch() {
  const std::vector<pid_t> children = children_of_this_thread();
  if (children.size() != 1)
    return std::to_string(children.size()) + " children";
  return confinement_mismatch(children[0]);
}
