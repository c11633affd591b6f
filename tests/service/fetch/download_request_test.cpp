#include "service/fetch/download_request.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadRequest, ReadsBackWhatItWrote) {
  const DownloadRequest sent{
      "http://wpad.lab.test/wpad.dat", "", {{"192.0.2.1", "2001:db8::1"}}, 1234567890123};
  const auto read = DownloadRequest::decode(sent.encode());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->url, sent.url);
  EXPECT_EQ(read->user_agent, sent.user_agent);
  EXPECT_EQ(read->addresses, sent.addresses);
  EXPECT_EQ(read->deadline, sent.deadline);
}

TEST(DownloadRequest, RefusesAFieldMissingOrTooMany) {
  const std::string text = DownloadRequest{"http://a/", "ua", {{"192.0.2.1"}}, 5}.encode();
  EXPECT_FALSE(DownloadRequest::decode(text.substr(0, text.size() - 3)));
  EXPECT_FALSE(DownloadRequest::decode(text + "0:"));
}

}  // namespace
