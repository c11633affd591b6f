#include "service/common/child_module.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A module's path unknown, empty or bare must load nothing: dlopen would hand back the
// program itself, or search the library path.
TEST(ChildModule, LoadsOnlyByFullPath) {
  for (const std::string path : {"", "libc.so.6", "lib/pac_fetch.so"}) {
    const Result<void*> module = load_child_module(path);
    EXPECT_FALSE(module) << path;
    EXPECT_EQ(module.reason(), "not a full path") << path;
  }
  EXPECT_EQ(load_child_module(std::nullopt).reason(), "its path is unknown");
  const Result<void*> missing = load_child_module("/nonexistent/pac_fetch.so");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.reason().find("/nonexistent/pac_fetch.so"), std::string::npos);
  EXPECT_EQ(child_module_entry<void (*)()>(nullptr, "proxyscout_fetch_hop"), nullptr);
}

}  // namespace
