#include "service/common/child_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> read_all(std::string_view text) {
  FieldReader in(text);
  std::vector<std::string> fields;
  while (const auto field = in.text())
    fields.push_back(*field);
  return in.at_end() ? fields : std::vector<std::string>{"(not packed)"};
}

TEST(ChildMessage, CarriesAnyBytesInEachField) {
  const std::vector<std::string> fields = {"", "a:b", "1:x"s, "nul\0inside"s,
                                           std::string(300, 'z')};
  const std::string packed = pack_fields({fields[0], fields[1], fields[2], fields[3], fields[4]});
  EXPECT_EQ(read_all(packed), fields);
  EXPECT_EQ(read_all(""), std::vector<std::string>{});
}

TEST(ChildMessage, RefusesWhatItDidNotPack) {
  for (const std::string& text :
       {"3:ab"s, ":ab"s, "x:ab"s, "2ab"s, "-1:a"s, "99999999999999999999:a"s, "1:a1"s}) {
    EXPECT_EQ(read_all(text), std::vector<std::string>{"(not packed)"}) << text;
  }
}

TEST(ChildMessage, ReadsANumberOnlyWhereOneWasPacked) {
  struct Case {
    std::string field;
    std::optional<std::int64_t> number;
  };
  for (const Case& c :
       {Case{"0", 0}, Case{"-12", -12}, Case{"1700000000000000000", 1700000000000000000},
        Case{"", std::nullopt}, Case{"12x", std::nullopt}, Case{" 1", std::nullopt},
        Case{"99999999999999999999", std::nullopt}}) {
    const std::string packed = pack_fields({c.field});
    FieldReader in(packed);
    EXPECT_EQ(in.number(), c.number) << c.field;
  }
}

}  // namespace
