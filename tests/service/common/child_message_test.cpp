#include "service/common/child_message.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ChildMessage, CarriesAnyBytesInEachField) {
  const std::vector<std::string> fields = {"", "a:b", "1:x"s, "nul\0inside"s,
                                           std::string(300, 'z')};
  const std::string packed = pack_fields({fields[0], fields[1], fields[2], fields[3], fields[4]});
  EXPECT_EQ(unpack_fields(packed, 5), fields);
  EXPECT_EQ(unpack_fields(packed, 4), std::nullopt);
}

TEST(ChildMessage, RefusesWhatItDidNotPack) {
  for (const std::string& text :
       {"3:ab"s, ":ab"s, "x:ab"s, "2ab"s, "-1:a"s, "99999999999999999999:a"s, "1:a1"s}) {
    EXPECT_EQ(unpack_fields(text, 1), std::nullopt) << text;
  }
  EXPECT_EQ(unpack_fields("", 0), std::vector<std::string>{});
}

}  // namespace
