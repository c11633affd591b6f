#include "service/pac/evaluation_messages.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(EvaluationRequest, ReadsBackWhatItWrote) {
  const EvaluationRequest sent{1500ms,
                               {"function FindProxyForURL(u, h) { return \"DIRECT\"; }",
                                "http://x/",
                                "x",
                                "192.0.2.7",
                                {"192.0.2.7", "2001:db8::7"}}};
  const auto read = EvaluationRequest::decode(sent.encode());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->left, sent.left);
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
        EvaluationRequest::decode(EvaluationRequest{1ms, {"s", "u", "h", my_ip, {}}}.encode());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->call.my_ip, my_ip);
  }
}

TEST(EvaluationRequest, RefusesAFieldMissing) {
  const std::string text = EvaluationRequest{1ms, {"s", "u", "h", "", {}}}.encode();
  EXPECT_FALSE(EvaluationRequest::decode(text.substr(0, text.size() - 3)));
}

TEST(LookupReply, AnythingButAddressesReadsAsTheBudgetSpent) {
  const LookupReply addresses =
      LookupReply::decode(LookupReply{false, {{"::1", "127.0.0.1"}}}.encode());
  EXPECT_FALSE(addresses.budget_spent);
  EXPECT_EQ(addresses.addresses, (AddressList{{"::1", "127.0.0.1"}}));
  EXPECT_FALSE(LookupReply::decode(LookupReply{false, {}}.encode()).budget_spent);
  EXPECT_TRUE(LookupReply::decode(LookupReply{true, {}}.encode()).budget_spent);
  EXPECT_TRUE(LookupReply::decode("").budget_spent);
}

}  // namespace
