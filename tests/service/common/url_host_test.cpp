#include "service/common/url_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlHost, TakesTheHostOfAnAbsoluteUrl) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://www.example.com/", "www.example.com"},
      {"http://www.example.com", "www.example.com"},
      {"https://Example.COM:8443/a/b?c#d", "Example.COM"},
      {"http://user:pass@host.example:81/x", "host.example"},
      {"http://a@b@host/", "host"},
      {"http://host?query", "host"},
      {"http://host#frag", "host"},
      {"http://[::1]:8080/", "::1"},
      {"http://[fe80::1]/", "fe80::1"},
      {"ws+x.y-z://host/", "host"},
      {"http://10.0.0.1:3128", "10.0.0.1"},
      {"http:///path", ""},
      {"http://:80/", ""},
      {"http://[::1/", ""},
      {"www.example.com", ""},
      {"://host/", ""},
      {"1http://host/", ""},
      {"ht tp://host/", ""},
      {"", ""},
  };
  for (const auto& [url, host] : cases) {
    EXPECT_EQ(url_host(url), host) << url;
  }
}

}  // namespace
