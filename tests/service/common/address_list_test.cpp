#include "service/common/address_list.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressList, WritesEachFormItsReadersTake) {
  struct Case {
    AddressList list;
    std::string pin, script;
  };
  for (const Case& c :
       {Case{{}, "", ""}, Case{{{"192.0.2.1"}}, "192.0.2.1", "192.0.2.1"},
        Case{{{"192.0.2.1", "2001:db8::1"}}, "192.0.2.1,[2001:db8::1]", "192.0.2.1;2001:db8::1"},
        Case{{{"::1", "127.0.0.1"}}, "[::1],127.0.0.1", "::1;127.0.0.1"}}) {
    EXPECT_EQ(c.list.pin_text(), c.pin);
    EXPECT_EQ(c.list.script_text(), c.script);
    EXPECT_EQ(AddressList::decode(c.list.encode()), c.list) << c.script;
  }
}

}  // namespace
