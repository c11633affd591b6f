#include "service/common/url_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(UrlHost, TakesTheHostOfAnAbsoluteUrlAndNoneOfOtherText) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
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
      {"http:///path", std::nullopt},
      {"http://:80/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"www.example.com", std::nullopt},
      {"://host/", std::nullopt},
      {"1http://host/", std::nullopt},
      {"ht tp://host/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, host] : cases) {
    EXPECT_EQ(url_host(url), host) << url;
  }
}

}  // namespace
