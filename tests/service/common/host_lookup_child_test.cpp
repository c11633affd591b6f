#include "service/common/host_lookup_child.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

TEST(HostLookupRequest, CarriesTheNameAndItsFormAndRefusesAnyOtherText) {
  for (const HostLookupRequest& request :
       {HostLookupRequest{"wpad.example.test", NameForm::ABSOLUTE},
        HostLookupRequest{"wpad", NameForm::AS_GIVEN},
        HostLookupRequest{"a\0b"s, NameForm::ABSOLUTE}}) {
    const auto decoded = HostLookupRequest::decode(request.encode());
    ASSERT_TRUE(decoded) << request.name;
    EXPECT_EQ(decoded->name, request.name);
    EXPECT_EQ(decoded->form, request.form);
  }
  const std::string absolute = HostLookupRequest{"wpad", NameForm::ABSOLUTE}.encode();
  // A bare name, as a caller that forgot the request's form would send it; a form no
  // encode writes; a field too many.
  for (const std::string& text : {"wpad"s, ""s, "4:wpad8:relative"s, absolute + "1:x"}) {
    EXPECT_FALSE(HostLookupRequest::decode(text)) << text;
  }
}

// The system scope changes nothing of this process's name service, and localhost is the
// hosts file's: it runs here.
TEST(HostLookupWork, AnswersARequestAndRefusesABareName) {
  const ChildWork work = host_lookup_work(LookupScope::SYSTEM, Trace());
  const Result<AddressList> found =
      read_host_lookup_reply(work(HostLookupRequest{"localhost", NameForm::AS_GIVEN}.encode()));
  ASSERT_TRUE(found) << found.reason();
  EXPECT_NE(found->pin_text().find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(read_host_lookup_reply(work("localhost")).reason(), "not a lookup request");
}

}  // namespace
