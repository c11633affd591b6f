#include <dlfcn.h>
#include <krb5.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "service/common/host_addresses.h"
#include "service/fetch/fetcher.h"
#include "service/fetch/logon_module.h"
#include "tests/service/dhcp/trace_capture.h"
#include "tests/service/support/loopback_http_server.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// KRB5CCNAME for the test's life, so no ticket of whoever runs the tests is ever used.
class CacheName {
 public:
  explicit CacheName(const std::string& name) {
    if (const char* old = std::getenv("KRB5CCNAME"))
      old_ = old;
    setenv("KRB5CCNAME", name.c_str(), 1);
  }
  ~CacheName() {
    if (old_.empty())
      unsetenv("KRB5CCNAME");
    else
      setenv("KRB5CCNAME", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

const std::string NO_CACHE = "FILE:/nonexistent/krb5cc_test";

// Every 401 ends the download as a log-on failure, and none is answered with anything
// when there is no ticket to answer Negotiate with: no request carries an Authorization.
TEST(PacFetchLogOn, AnswersNoChallengeWithoutATicketAndSaysWhy) {
  struct Case {
    const char* what;
    std::string challenges;  // the 401's WWW-Authenticate lines
    bool auto_logon;
    std::string traced;
  };
  const Case cases[] = {
      {"Negotiate, no log-on asked", "WWW-Authenticate: Negotiate\r\n", false,
       "asked for Negotiate log-on; not answered: the query asked for no log-on"},
      {"Negotiate, no ticket", "WWW-Authenticate: Negotiate\r\n", true,
       "asked for Negotiate log-on; not answered: no Kerberos ticket in \"" + NO_CACHE + "\""},
      {"NTLM and Basic", "WWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=\"x\"\r\n", true,
       "asked for NTLM, Basic log-on; not answered"},
      {"several challenges in one line",
       "WWW-Authenticate: Digest realm=\"a, b\", nonce=\"1\", Basic realm=\"c\"\r\n", true,
       "asked for Digest, Basic log-on; not answered"},
      {"a scheme name made to mislead the trace", "WWW-Authenticate: Bearer\x1b[2J, NTLM\r\n", true,
       "asked for Bearer, NTLM log-on; not answered"},
      {"no challenge", "", true, "answered 401 without asking for a log-on"},
  };
  const CacheName cache(NO_CACHE);
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.answer("/wpad.dat", http_response("401 Unauthorized", "", c.challenges));
    server.answer("/moved", http_redirect("/wpad.dat"));
    server.wait_idle();
    const TraceCapture capture;
    for (const char* path : {"/wpad.dat", "/moved"}) {
      PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", capture.trace(), machine_now,
                         c.auto_logon);
      const PacDownload download =
          fetcher.fetch(server.url(path), {{"127.0.0.1"}}, steady_clock::now() + 3000ms);
      EXPECT_FALSE(download.ok) << c.what << " " << path;
      EXPECT_TRUE(download.logon_failed) << c.what << " " << path;
    }
    EXPECT_NE(capture.text().find("127.0.0.1 " + c.traced + "\n"), std::string::npos)
        << c.what << "\n"
        << capture.text();
    for (const std::string& request : server.requests())
      EXPECT_EQ(request.find("\r\nAuthorization:"), std::string::npos) << c.what;
  }
}

TEST(PacFetchLogOn, TellsAFailedDownloadFromAFailedLogOn) {
  LoopbackHttpServer server;
  server.answer("/forbidden", http_response("403 Forbidden", ""));
  server.wait_idle();
  PacFetcher fetcher(PROXYSCOUT_TEST_FETCH_MODULE, "", Trace(), machine_now, true);
  const auto deadline = steady_clock::now() + 3000ms;
  for (const char* path : {"/forbidden", "/missing"}) {
    const PacDownload download = fetcher.fetch(server.url(path), {{"127.0.0.1"}}, deadline);
    EXPECT_FALSE(download.ok) << path;
    EXPECT_FALSE(download.logon_failed) << path;
  }
}

// The copy module on caches made here: a credential of the given lifetime (none: no
// credential at all) for a client of a test realm, in a file cache of its own.
class LogonCopy : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(krb5_init_context(&context), 0);
    module = dlopen(PROXYSCOUT_TEST_LOGON_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    copy = reinterpret_cast<PacLogonCopyEntry>(dlsym(module, PAC_LOGON_ENTRY));
    ASSERT_NE(copy, nullptr);
    directory =
        std::filesystem::temp_directory_path() / ("logon_copy_test." + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
  }
  void TearDown() override {
    std::filesystem::remove_all(directory);
    krb5_free_context(context);
  }

  std::string cache_with(int seconds_valid, bool credential) {
    const std::string name = "FILE:" + (directory / std::to_string(++caches)).string();
    krb5_ccache cache = nullptr;
    krb5_principal client = nullptr, server = nullptr;
    EXPECT_EQ(krb5_cc_resolve(context, name.c_str(), &cache), 0);
    EXPECT_EQ(krb5_parse_name(context, "alice@TEST.REALM", &client), 0);
    EXPECT_EQ(krb5_parse_name(context, "krbtgt/TEST.REALM@TEST.REALM", &server), 0);
    EXPECT_EQ(krb5_cc_initialize(context, cache, client), 0);
    if (credential) {
      krb5_creds creds{};
      creds.client = client;
      creds.server = server;
      krb5_timestamp now = 0;
      krb5_timeofday(context, &now);
      creds.times.authtime = creds.times.starttime = now - 3600;
      creds.times.endtime = now + seconds_valid;
      EXPECT_EQ(krb5_cc_store_cred(context, cache, &creds), 0);
    }
    krb5_free_principal(context, client);
    krb5_free_principal(context, server);
    krb5_cc_close(context, cache);
    return name;
  }

  PacLogonCopy copied_from(const std::string& name) {
    const CacheName cache(name);
    PacLogonCopy out;
    copy(&out);
    return out;
  }

  krb5_context context = nullptr;
  void* module = nullptr;
  PacLogonCopyEntry copy = nullptr;
  std::filesystem::path directory;
  int caches = 0;
};

TEST_F(LogonCopy, CopiesOnlyAValidTicket) {
  struct Case {
    const char* what;
    std::string cache;
    std::string problem;
  };
  const Case cases[] = {
      {"no cache", NO_CACHE, "no Kerberos ticket"},
      {"a cache without a ticket", cache_with(0, false), "no Kerberos ticket"},
      {"an expired ticket", cache_with(-60, true), "the Kerberos tickets have expired"},
  };
  for (const Case& c : cases) {
    const PacLogonCopy out = copied_from(c.cache);
    EXPECT_EQ(out.looked_for, c.cache) << c.what;
    EXPECT_EQ(out.problem, c.problem) << c.what;
    EXPECT_EQ(out.copy, "") << c.what;
  }
  const std::string valid = cache_with(600, true);
  const PacLogonCopy out = copied_from(valid);
  EXPECT_EQ(out.problem, "");
  ASSERT_TRUE(out.copy.starts_with("MEMORY:")) << out.copy;
  // The copy holds the client and its ticket, and lives on with the process.
  krb5_ccache memory = nullptr;
  krb5_principal client = nullptr;
  ASSERT_EQ(krb5_cc_resolve(context, out.copy.c_str(), &memory), 0);
  ASSERT_EQ(krb5_cc_get_principal(context, memory, &client), 0);
  char* name = nullptr;
  ASSERT_EQ(krb5_unparse_name(context, client, &name), 0);
  EXPECT_STREQ(name, "alice@TEST.REALM");
  krb5_free_unparsed_name(context, name);
  krb5_free_principal(context, client);
  krb5_cc_destroy(context, memory);
}

}  // namespace
