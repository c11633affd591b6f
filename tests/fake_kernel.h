// A scripted stand-in for the kernel and the HTTP service: it plays one outcome per pass
// and records every call the pass makes, in order.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel.h"

struct FakeService {
  bool library_present = true;
  std::set<std::string> missing_entry_points;
  bool null_session = false;
  bool query_succeeds = true;
  std::optional<std::u16string> proxy;  // nullopt: the service hands over a null list
  std::optional<std::u16string> bypass;

  std::vector<std::string> calls;
  std::set<void*> live_strings;  // handed over by the service and not yet freed
};

// Resets the script and the record.
FakeService& reset_fake_service();
FakeService& fake_service();

extern const KernelApi FAKE_KERNEL;
