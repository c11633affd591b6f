// The built module through dlopen, as the platform layer loads it.
#include <dlfcn.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "platform/winhttp.h"
#include "service/common/limits.h"
#include "tests/service/support/isolated_run.h"
#include "tests/service/support/loopback_http_server.h"
#include "tests/service/support/process_census.h"
#include "text/utf_convert.h"

namespace {

using std::chrono::steady_clock;
using GetLastErrorFn = DWORD (*)();

constexpr DWORD INVALID_HANDLE = 6;
constexpr DWORD INVALID_PARAMETER = 87;
constexpr DWORD INVALID_URL = 12005;
constexpr DWORD BAD_SCRIPT = 12166;
constexpr DWORD UNABLE_TO_DOWNLOAD = 12167;
constexpr DWORD AUTODETECTION_FAILED = 12180;

const char16_t* const AGENT = u"KAVRIN client";
const char16_t* const PROBE = u"http://probe.example/";
// Handed over untouched unless a query succeeds.
char16_t untouched_text[] = u"untouched";

WINHTTP_AUTOPROXY_OPTIONS config_url_options(const std::u16string& url) {
  return {WINHTTP_AUTOPROXY_CONFIG_URL, 0, url.c_str(), nullptr, 0, 1};
}

WINHTTP_PROXY_INFO untouched_info() {
  return {99, untouched_text, untouched_text};
}

class Module : public testing::Test {
 protected:
  void SetUp() override {
    module = dlopen(PROXYSCOUT_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    open = reinterpret_cast<WinHttpOpenFn>(dlsym(module, "WinHttpOpen"));
    close_handle = reinterpret_cast<WinHttpCloseHandleFn>(dlsym(module, "WinHttpCloseHandle"));
    get_proxy = reinterpret_cast<WinHttpGetProxyForUrlFn>(dlsym(module, "WinHttpGetProxyForUrl"));
    last_error = reinterpret_cast<GetLastErrorFn>(dlsym(module, "GetLastError"));
    ASSERT_TRUE(open && close_handle && get_proxy && last_error);
  }
  void TearDown() override {
    if (module)
      dlclose(module);
  }

  HINTERNET open_session() {
    return open(AGENT, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
  }

  void* module = nullptr;
  WinHttpOpenFn open = nullptr;
  WinHttpCloseHandleFn close_handle = nullptr;
  WinHttpGetProxyForUrlFn get_proxy = nullptr;
  GetLastErrorFn last_error = nullptr;
};

// With a script server, whose thread a test that forks must not have: a child forked
// while it holds a lock would hang.
class ModuleServing : public Module {
 protected:
  void SetUp() override {
    Module::SetUp();
    ASSERT_NE(server.port(), 0);
  }

  // A query for the probe URL with the script at path as configuration URL.
  BOOL query_script(HINTERNET session, const std::string& path, WINHTTP_PROXY_INFO& info) {
    const std::u16string url = utf8_to_wide(server.url(path));
    WINHTTP_AUTOPROXY_OPTIONS options = config_url_options(url);
    server.wait_idle();
    return get_proxy(session, PROBE, &options, &info);
  }

  LoopbackHttpServer server;
};

TEST_F(Module, ExportsOnlyItsEntryPoints) {
  FILE* nm = popen("nm -D --defined-only '" PROXYSCOUT_TEST_MODULE "' 2>/dev/null", "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    char name[256];
    if (std::sscanf(line, "%*s %*s %255s", name) == 1)
      names.insert(name);
  }
  const int status = pclose(nm);
  if (status != 0 && names.empty())
    GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(names, (std::set<std::string>{"GetLastError", "WinHttpCloseHandle",
                                          "WinHttpGetProxyForUrl", "WinHttpOpen"}));
}

// The caller releases the module after each query; what the DHCP step remembers of each
// interface must outlive that, as a system service's does.
TEST_F(Module, StaysLoadedOnceReleased) {
  ASSERT_EQ(dlclose(module), 0);
  module = dlopen(PROXYSCOUT_TEST_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  EXPECT_NE(module, nullptr) << "unloaded by its last release";
}

TEST_F(Module, ChecksEverySessionHandle) {
  HINTERNET first = open_session();
  HINTERNET second = open_session();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(close_handle(first), 1);
  EXPECT_EQ(last_error(), 0u);

  int caller_memory = 0;
  for (HINTERNET bad :
       {first, static_cast<HINTERNET>(nullptr), static_cast<HINTERNET>(&caller_memory)}) {
    EXPECT_EQ(close_handle(bad), 0);
    EXPECT_EQ(last_error(), INVALID_HANDLE);
    WINHTTP_AUTOPROXY_OPTIONS options = config_url_options(u"http://127.0.0.1:9/");
    WINHTTP_PROXY_INFO info = untouched_info();
    EXPECT_EQ(get_proxy(bad, PROBE, &options, &info), 0);
    EXPECT_EQ(last_error(), INVALID_HANDLE);
    EXPECT_EQ(info.lpszProxy, untouched_text);
  }
  EXPECT_EQ(close_handle(second), 1);
}

TEST_F(Module, OpenRefusesInvalidParameters) {
  struct Case {
    DWORD access_type;
    LPCWSTR proxy_name;
    DWORD flags;
  };
  const Case cases[] = {
      {2, nullptr, 0},
      {5, nullptr, 0},
      {WINHTTP_ACCESS_TYPE_NAMED_PROXY, nullptr, 0},
      {WINHTTP_ACCESS_TYPE_NAMED_PROXY, u"", 0},
      {WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, 0x10000000},  // asynchronous
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open(AGENT, c.access_type, c.proxy_name, nullptr, c.flags), nullptr) << c.access_type;
    EXPECT_EQ(last_error(), INVALID_PARAMETER);
  }
  HINTERNET named = open(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, u"p:1", nullptr, 0);
  EXPECT_NE(named, nullptr);
  close_handle(named);
}

TEST_F(ModuleServing, QueryRefusesInvalidParameters) {
  HINTERNET session = open_session();
  ASSERT_NE(session, nullptr);
  const std::u16string config = utf8_to_wide(server.url("/never-asked"));
  struct Case {
    const char* what;
    LPCWSTR url;
    WINHTTP_AUTOPROXY_OPTIONS options;
    DWORD error;
  };
  const Case cases[] = {
      {"no flags", PROBE, {0, 3, nullptr, nullptr, 0, 1}, INVALID_PARAMETER},
      {"no detect type",
       PROBE,
       {WINHTTP_AUTOPROXY_AUTO_DETECT, 0, nullptr, nullptr, 0, 1},
       INVALID_PARAMETER},
      {"unknown detect type",
       PROBE,
       {WINHTTP_AUTOPROXY_AUTO_DETECT, 4, nullptr, nullptr, 0, 1},
       INVALID_PARAMETER},
      {"config without url",
       PROBE,
       {WINHTTP_AUTOPROXY_CONFIG_URL, 0, nullptr, nullptr, 0, 1},
       INVALID_PARAMETER},
      {"config empty url",
       PROBE,
       {WINHTTP_AUTOPROXY_CONFIG_URL, 0, u"", nullptr, 0, 1},
       INVALID_PARAMETER},
      {"reserved pointer",
       PROBE,
       {WINHTTP_AUTOPROXY_CONFIG_URL, 0, config.c_str(), untouched_text, 0, 1},
       INVALID_PARAMETER},
      {"reserved number",
       PROBE,
       {WINHTTP_AUTOPROXY_CONFIG_URL, 0, config.c_str(), nullptr, 1, 1},
       INVALID_PARAMETER},
      {"no url", nullptr, config_url_options(config), INVALID_PARAMETER},
      {"relative url", u"/index.html", config_url_options(config), INVALID_URL},
      {"no host", u"http:///", config_url_options(config), INVALID_URL},
  };
  for (const Case& c : cases) {
    WINHTTP_AUTOPROXY_OPTIONS options = c.options;
    WINHTTP_PROXY_INFO info = untouched_info();
    EXPECT_EQ(get_proxy(session, c.url, &options, &info), 0) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
    EXPECT_EQ(info.lpszProxy, untouched_text) << c.what;
  }
  WINHTTP_AUTOPROXY_OPTIONS options = config_url_options(config);
  WINHTTP_PROXY_INFO info = untouched_info();
  EXPECT_EQ(get_proxy(session, PROBE, nullptr, &info), 0);
  EXPECT_EQ(last_error(), INVALID_PARAMETER);
  EXPECT_EQ(get_proxy(session, PROBE, &options, nullptr), 0);
  EXPECT_EQ(last_error(), INVALID_PARAMETER);
  EXPECT_TRUE(server.requests().empty());
  close_handle(session);
}

TEST_F(ModuleServing, AnswersWithTheScriptsProxies) {
  server.answer("/proxies.pac", http_response("200 OK",
                                              "function FindProxyForURL(url, host) {"
                                              " return 'PROXY a:1; SOCKS b:2; DIRECT'; }"));
  server.answer("/direct.pac",
                http_response("200 OK", "function FindProxyForURL(u, h) { return 'DIRECT'; }"));
  server.answer(
      "/direct-first.pac",
      http_response("200 OK", "function FindProxyForURL(u, h) { return 'DIRECT; PROXY a:1'; }"));
  HINTERNET session = open_session();

  WINHTTP_PROXY_INFO info = {};
  ASSERT_EQ(query_script(session, "/proxies.pac", info), 1);
  EXPECT_EQ(last_error(), 0u);
  EXPECT_EQ(info.dwAccessType, WINHTTP_ACCESS_TYPE_NAMED_PROXY);
  ASSERT_NE(info.lpszProxy, nullptr);
  EXPECT_EQ(wide_from_cstr(info.lpszProxy), u"a:1") << "HTTP proxies only";
  EXPECT_EQ(info.lpszProxyBypass, nullptr);
  std::free(info.lpszProxy);

  // Every character reaches the UTF-16 list whole.
  server.answer("/unicode.pac", http_response("200 OK",
                                              "function FindProxyForURL(url, host) {"
                                              " return 'PROXY x\xc5\x81y.test:1; PROXY"
                                              " \xf0\x9f\x98\x80.test:2'; }"));
  info = {};
  ASSERT_EQ(query_script(session, "/unicode.pac", info), 1);
  ASSERT_NE(info.lpszProxy, nullptr);
  EXPECT_EQ(wide_from_cstr(info.lpszProxy), u"x\u0141y.test:1;\U0001F600.test:2");
  std::free(info.lpszProxy);

  // DIRECT first is no proxy, whatever follows it.
  for (const char* path : {"/direct.pac", "/direct-first.pac"}) {
    info = untouched_info();
    ASSERT_EQ(query_script(session, path, info), 1) << path;
    EXPECT_EQ(info.dwAccessType, WINHTTP_ACCESS_TYPE_NO_PROXY) << path;
    EXPECT_EQ(info.lpszProxy, nullptr) << path;
    EXPECT_EQ(info.lpszProxyBypass, nullptr) << path;
  }
  close_handle(session);
}

TEST_F(ModuleServing, FailsWithTheReason) {
  server.answer("/throws.pac",
                http_response("200 OK", "function FindProxyForURL(u, h) { throw 'no'; }"));
  server.answer("/number.pac", http_response("200 OK", "const FindProxyForURL = () => 3128;"));
  HINTERNET session = open_session();
  WINHTTP_PROXY_INFO info = untouched_info();
  EXPECT_EQ(query_script(session, "/missing.pac", info), 0);
  EXPECT_EQ(last_error(), UNABLE_TO_DOWNLOAD);
  EXPECT_EQ(query_script(session, "/throws.pac", info), 0);
  EXPECT_EQ(last_error(), BAD_SCRIPT);
  EXPECT_EQ(query_script(session, "/number.pac", info), 0);
  EXPECT_EQ(last_error(), BAD_SCRIPT);
  EXPECT_EQ(info.lpszProxy, untouched_text);
  close_handle(session);
}

TEST_F(Module, KeepsTheLastErrorPerThread) {
  EXPECT_EQ(close_handle(nullptr), 0);
  std::thread other([this] {
    HINTERNET session = open_session();
    close_handle(session);
  });
  other.join();
  EXPECT_EQ(last_error(), INVALID_HANDLE);
}

TEST_F(ModuleServing, QueriesLeaveNothingBehind) {
  server.answer("/proxies.pac",
                http_response("200 OK", "function FindProxyForURL(u, h) { return 'PROXY a:1'; }"));
  server.answer("/throws.pac",
                http_response("200 OK", "function FindProxyForURL(u, h) { throw 1; }"));
  HINTERNET session = open_session();
  WINHTTP_PROXY_INFO info = {};
  ASSERT_EQ(query_script(session, "/proxies.pac", info), 1);  // libraries settle in
  std::free(info.lpszProxy);
  const ProcessCensus before = ProcessCensus::take();
  for (int i = 0; i < 3; ++i) {
    info = {};
    EXPECT_EQ(query_script(session, "/proxies.pac", info), 1);
    std::free(info.lpszProxy);
    EXPECT_EQ(query_script(session, "/missing.pac", info), 0);
    EXPECT_EQ(query_script(session, "/throws.pac", info), 0);
  }
  EXPECT_TRUE(census_settles_to(before));
  EXPECT_TRUE(no_child_left());
  close_handle(session);
}

// The real discovery, DHCP and DNS, but only inside an empty network namespace: nothing
// it sends can leave this process's own loopback.
struct IsolatedQuery {
  BOOL result = 0;
  DWORD error = 0;
  long milliseconds = 0;
};

TEST_F(Module, AutoDetectionInAnEmptyNetworkFailsFast) {
  const auto run = run_isolated<IsolatedQuery>(IsolatedNetwork::NO_DNS, [this] {
    IsolatedQuery outcome;
    HINTERNET session = open_session();
    WINHTTP_AUTOPROXY_OPTIONS options = {WINHTTP_AUTOPROXY_AUTO_DETECT, 3, nullptr, nullptr, 0, 1};
    WINHTTP_PROXY_INFO info = {};
    const auto start = steady_clock::now();
    outcome.result = get_proxy(session, PROBE, &options, &info);
    outcome.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start).count();
    outcome.error = last_error();
    return outcome;
  });
  if (run.skipped)
    GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(run.value);
  const IsolatedQuery& outcome = *run.value;

  std::printf("auto-detection in an empty network namespace: %ld ms, error %u\n",
              outcome.milliseconds, outcome.error);
  RecordProperty("milliseconds", static_cast<int>(outcome.milliseconds));
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.error == AUTODETECTION_FAILED || outcome.error == UNABLE_TO_DOWNLOAD)
      << outcome.error;
  EXPECT_LT(outcome.milliseconds, 1500);
}

}  // namespace
