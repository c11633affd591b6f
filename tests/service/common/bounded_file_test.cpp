#include "service/common/bounded_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(BoundedFile, ReadsAtMostItsBound) {
  const std::filesystem::path path = testing::TempDir() + "bounded_file_test.txt";
  std::ofstream(path, std::ios::binary) << std::string(10000, 'x');
  EXPECT_EQ(read_bounded_file(path, 20000), std::string(10000, 'x'));
  EXPECT_EQ(read_bounded_file(path, 4097), std::string(4097, 'x'));
  EXPECT_EQ(read_bounded_file(path, 0), "");
  std::filesystem::remove(path);
  EXPECT_EQ(read_bounded_file(path, 100), std::nullopt);
  // A file without end stops at the bound.
  EXPECT_EQ(read_bounded_file("/dev/zero", 5000), std::string(5000, '\0'));
}

}  // namespace
