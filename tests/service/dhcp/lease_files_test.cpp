#include "service/dhcp/lease_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string lease(const std::string& url) {
  return "lease {\n  interface \"eth0\";\n  option wpad \"" + url + "\";\n}\n";
}

class LeaseFiles : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/proxyscout-leases-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A file written age_seconds ago.
  void write(const std::string& name, const std::string& text, int age_seconds) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  }
  fs::path dir_;
};

TEST_F(LeaseFiles, NewestFileFirstWithoutRepeats) {
  write("dhclient.eth0.leases", lease("http://eth0.example/wpad.dat"), 300);
  write("dhclient.wlan0.leases", lease("http://wlan0.example/wpad.dat"), 10);
  write("dhclient.leases", lease("http://wlan0.example/wpad.dat"), 200);
  write("dhclient.none.leases", lease("ftp://no.example/"), 5);
  write("dhclient6.leases~", lease("http://backup.example/"), 1000);
  write("other.leases", lease("http://not-dhclient.example/"), 1);
  write("dhclient.conf", lease("http://config.example/"), 1);
  fs::create_directory(dir_ / "dhclient.dir.leases");
  EXPECT_EQ(lease_file_wpad_urls({{dir_.string(), "dhclient"}}),
            (std::vector<std::string>{"http://wlan0.example/wpad.dat",
                                      "http://eth0.example/wpad.dat", "http://backup.example/"}));
}

TEST_F(LeaseFiles, SeveralDirectoriesAndMissingOnes) {
  fs::create_directory(dir_ / "a");
  write("a/x.lease", lease("http://a.example/"), 50);
  write("b.leases", lease("http://b.example/"), 20);
  EXPECT_EQ(
      lease_file_wpad_urls(
          {{(dir_ / "missing").string(), ""}, {(dir_ / "a").string(), ""}, {dir_.string(), "b"}}),
      (std::vector<std::string>{"http://b.example/", "http://a.example/"}));
  EXPECT_TRUE(lease_file_wpad_urls({}).empty());
}

}  // namespace
