// The shipped executable as a process: how input paces its passes, and that every line
// of a pass can be read on a pipe before the next wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string FINISHED = "[proxy] automatic proxy check finished";

// The command under test, e.g. "/path/bin/proxyscout" or "wine /path/proxyscout.exe".
std::vector<std::string> tool_command() {
  const char* command = std::getenv("PROXYSCOUT_COMMAND");
  std::vector<std::string> words;
  std::istringstream in(command ? command : "");
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

class ToolProcess {
 public:
  enum Input { PIPE, CLOSED, TERMINAL };

  // PIPE: a pipe the test writes to; CLOSED: the child starts with fd 0 closed;
  // TERMINAL: a pseudo-terminal in canonical mode, as a console would be.
  explicit ToolProcess(Input input) {
    int in[2], out[2];
    if (input == TERMINAL) {
      in[1] = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(in[1], 0);
      EXPECT_EQ(grantpt(in[1]), 0);
      EXPECT_EQ(unlockpt(in[1]), 0);
      in[0] = open(ptsname(in[1]), O_RDWR | O_NOCTTY);
    } else {
      EXPECT_EQ(pipe(in), 0);
    }
    EXPECT_EQ(pipe(out), 0);
    const std::vector<std::string> command = tool_command();
    pid_ = fork();
    if (pid_ == 0) {
      if (input == CLOSED) {
        close(0);
      } else {
        dup2(in[0], 0);
      }
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (input == CLOSED)
      close_stdin();
  }

  ~ToolProcess() {
    close_stdin();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(stdout_);
  }

  void write_input(const std::string& text) {
    ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  void close_stdin() {
    if (stdin_ >= 0)
      close(stdin_);
    stdin_ = -1;
  }

  // Reads lines until `passes` more passes have finished or the timeout passes.
  std::vector<std::string> read_passes(int passes, std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + timeout;
    while (passes > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms)
        break;
      pollfd fd = {stdout_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        break;
      char chunk[4096];
      const ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0)
        break;
      pending_.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; passes > 0 && (end = pending_.find('\n')) != std::string::npos;) {
        lines.push_back(pending_.substr(0, end));
        // The Windows run time ends text-mode lines with CR LF.
        if (!lines.back().empty() && lines.back().back() == '\r')
          lines.back().pop_back();
        pending_.erase(0, end + 1);
        if (lines.back() == FINISHED)
          --passes;
      }
    }
    return lines;
  }

  // True when nothing more arrives within the quiet period.
  bool stays_quiet(std::chrono::milliseconds period) {
    if (!pending_.empty())
      return false;
    pollfd fd = {stdout_, POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(period.count())) == 0;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string pending_;
};

int count_finished(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines)
    n += line == FINISHED;
  return n;
}

class MainLoop : public testing::Test {
 protected:
  void SetUp() override {
    if (tool_command().empty())
      GTEST_SKIP() << "PROXYSCOUT_COMMAND is not set";
  }
};

TEST_F(MainLoop, RunsOnePassAtOnceThenOnePerCharacter) {
  ToolProcess tool(ToolProcess::PIPE);
  const std::vector<std::string> first = tool.read_passes(1, 10s);
  // Every line of the pass is on the pipe before the tool waits for input.
  ASSERT_EQ(count_finished(first), 1);
  if (std::getenv("PROXYSCOUT_FAKE_SERVICE")) {
    const std::vector<std::string> expected = {
        "[proxy] automatic proxy check in progress",
        "[proxy] successfully executed proxy check",
        "[proxy] proxy list 'http://u:***@fake.lab:3128;b:1'",
        "[proxy] automatic proxy detected fake.lab:3128",
        FINISHED,
    };
    EXPECT_EQ(first, expected);
  }
  EXPECT_TRUE(tool.stays_quiet(300ms)) << "a pass ran without input";

  tool.write_input("ab\n");
  EXPECT_EQ(count_finished(tool.read_passes(3, 10s)), 3);
  EXPECT_TRUE(tool.stays_quiet(300ms)) << "more than one pass per character";

  // Once input ends, every wait returns at once: passes follow back to back.
  tool.close_stdin();
  EXPECT_EQ(count_finished(tool.read_passes(50, 20s)), 50);
}

TEST_F(MainLoop, ClosedStandardInputReleasesEveryWait) {
  ToolProcess tool(ToolProcess::CLOSED);
  EXPECT_EQ(count_finished(tool.read_passes(50, 20s)), 50);
}

// An end of input typed at a console ends that one wait only; the next wait blocks again.
TEST_F(MainLoop, EndOfInputAtATerminalReleasesOneWait) {
  ToolProcess tool(ToolProcess::TERMINAL);
  EXPECT_EQ(count_finished(tool.read_passes(1, 10s)), 1);
  tool.write_input("\x04");  // the terminal's end-of-file character at the start of a line
  EXPECT_EQ(count_finished(tool.read_passes(1, 10s)), 1);
  EXPECT_TRUE(tool.stays_quiet(300ms)) << "an end of input at a terminal kept releasing waits";
  tool.write_input("\n");
  EXPECT_EQ(count_finished(tool.read_passes(1, 10s)), 1);
  EXPECT_TRUE(tool.stays_quiet(300ms));
}

}  // namespace
