#include "service/pac/evaluation_messages.h"

#include <gtest/gtest.h>

#include "service/common/child_message.h"

namespace {

TEST(EvaluationRequest, ReadsBackWhatItWrote) {
  const EvaluationRequest sent{encode_query_time(machine_now()) + 1'500'000'000,
                               {"function FindProxyForURL(u, h) { return \"DIRECT\"; }",
                                "http://x/",
                                "x",
                                "192.0.2.7",
                                {"192.0.2.7", "2001:db8::7"}}};
  const auto read = EvaluationRequest::decode(sent.encode());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->deadline, sent.deadline);
  EXPECT_EQ(read->call.script, sent.call.script);
  EXPECT_EQ(read->call.url, sent.call.url);
  EXPECT_EQ(read->call.host, sent.call.host);
  EXPECT_EQ(read->call.my_ip, sent.call.my_ip);
  EXPECT_EQ(read->call.my_addresses, sent.call.my_addresses);
}

// No address of the machine's own stays none, apart from an empty one.
TEST(EvaluationRequest, KeepsAMissingAddressApartFromAnEmptyOne) {
  for (const std::optional<std::string>& my_ip :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("+10.0.0.1")}) {
    const auto read =
        EvaluationRequest::decode(EvaluationRequest{1, {"s", "u", "h", my_ip, {}}}.encode());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->call.my_ip, my_ip);
  }
}

TEST(EvaluationRequest, RefusesAFieldMissing) {
  const std::string text = EvaluationRequest{1, {"s", "u", "h", "", {}}}.encode();
  EXPECT_FALSE(EvaluationRequest::decode(text.substr(0, text.size() - 3)));
}

// The parent reads a question only in the form the child writes it: a bare name, as the
// child once sent, or a question of another kind is none it answers with addresses.
TEST(NameQuestion, ReadsOnlyWhatItWrote) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"a question", NameQuestion{"wpad.example"}.encode(), "wpad.example"},
      {"an empty name", NameQuestion{""}.encode(), ""},
      {"a bare name", "wpad.example", std::nullopt},
      {"a packed bare name", pack_fields({"wpad.example"}), std::nullopt},
      {"another kind", pack_fields({"address of", "wpad.example"}), std::nullopt},
      {"a field more", pack_fields({"addresses of", "wpad.example", "x"}), std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<NameQuestion> read = NameQuestion::decode(c.text);
    EXPECT_EQ(read ? std::optional<std::string>(read->name) : std::nullopt, c.name) << c.what;
  }
}

// Anything but addresses the child reads as the budget spent, and asks no more.
TEST(NameAddresses, AnythingButAddressesReadsAsTheBudgetSpent) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<AddressList> addresses;
  };
  const Case cases[] = {
      {"addresses", NameAddresses{AddressList{{"::1", "127.0.0.1"}}}.encode(),
       AddressList{{"::1", "127.0.0.1"}}},
      {"no address", NameAddresses{AddressList{}}.encode(), AddressList{}},
      {"the budget spent", NameAddresses{}.encode(), std::nullopt},
      {"nothing", "", std::nullopt},
      {"a bare list", "127.0.0.1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameAddresses::decode(c.text).addresses, c.addresses) << c.what;
}

}  // namespace
