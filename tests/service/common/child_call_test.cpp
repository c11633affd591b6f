#include "service/common/child_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tests/service/support/process_census.h"

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Answers "pid prepared request"; "sleep" overruns any deadline, "die" ends the child
// mid-request, "big" answers more than the tests allow.
ChildWork echo_with_pid() {
  const std::string prepared = "ready";
  return [prepared](const std::string& request) -> Result<std::string> {
    if (request == "sleep")
      std::this_thread::sleep_for(10s);
    if (request == "die")
      _exit(3);
    if (request == "fail")
      return Failure{"asked to fail"};
    if (request == "fail long")
      return Failure{std::string(1000, 'r')};
    return request == "big" ? std::string(100, 'x')
                            : std::to_string(getpid()) + " " + prepared + " " + request;
  };
}

// The text of a result, none for a failure.
std::optional<std::string> text(const Result<std::string>& result) {
  if (!result)
    return std::nullopt;
  return *result;
}

Result<std::string> call(EarlyChild& child, const std::string& request) {
  return child.call(request, 64, steady_clock::now() + 200ms);
}

std::optional<std::string> ask(EarlyChild& child, const std::string& request) {
  return text(call(child, request));
}

std::string pid_of(const std::optional<std::string>& answer) {
  return answer ? answer->substr(0, answer->find(' ')) : "";
}

TEST(EarlyChild, OneChildAnswersRequestsInTurn) {
  EarlyChild child(echo_with_pid, machine_now);
  const auto first = ask(child, "one");
  const auto second = ask(child, std::string("t\0o", 3));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->substr(first->find(' ')), " ready one");
  EXPECT_EQ(second->substr(second->find(' ')), std::string(" ready t\0o", 10));
  EXPECT_EQ(pid_of(first), pid_of(second));
  EXPECT_NE(pid_of(first), std::to_string(getpid()));
  // A failure is an answer too, its reason with it, cut to a frame's size: the same child
  // takes the next request.
  EXPECT_EQ(call(child, "fail").reason(), "asked to fail");
  EXPECT_FALSE(child.lost());
  EXPECT_EQ(call(child, "fail long").reason(), std::string(256, 'r'));
  EXPECT_FALSE(child.lost());
  EXPECT_EQ(pid_of(ask(child, "three")), pid_of(first));
}

TEST(EarlyChild, ReplacesAChildThatOverranDiedOrSaidTooMuch) {
  const ProcessCensus before = ProcessCensus::take();
  {
    EarlyChild child(echo_with_pid, machine_now);
    std::string pid = pid_of(ask(child, "start"));
    const std::pair<const char*, const char*> faults[] = {
        {"sleep", "no answer"}, {"die", "no answer"}, {"big", "more than 64 bytes"}};
    for (const auto& [fault, reason] : faults) {
      const auto started = steady_clock::now();
      EXPECT_EQ(call(child, fault).reason(), reason) << fault;
      EXPECT_TRUE(child.lost()) << fault;
      EXPECT_LT(steady_clock::now() - started, 1s) << fault;
      const std::string next = pid_of(ask(child, "after"));
      EXPECT_FALSE(next.empty()) << fault;
      EXPECT_NE(next, pid) << fault;
      pid = next;
    }
    // The host takes no SIGPIPE from a dead child's socket.
    EXPECT_EQ(ask(child, "die"), std::nullopt);
    // An abandoned child takes no more requests and starts no successor.
    EXPECT_TRUE(ask(child, "before"));
    child.abandon();
    EXPECT_EQ(ask(child, "after"), std::nullopt);
    EXPECT_EQ(ProcessCensus::take().descriptors, before.descriptors);
  }
  EXPECT_TRUE(no_child_left());
}

TEST(EarlyChild, PreparesBeforeTheRequestAndIsKilledEvenThen) {
  const auto slow_start = [] {
    std::this_thread::sleep_for(150ms);
    return echo_with_pid();
  };
  const ProcessCensus before = ProcessCensus::take();
  {
    EarlyChild child(slow_start, machine_now);
    std::this_thread::sleep_for(150ms);
    // The preparation overlapped the wait above: the answer comes at once.
    const auto started = steady_clock::now();
    EXPECT_TRUE(ask(child, "x"));
    EXPECT_LT(steady_clock::now() - started, 100ms);
  }
  const auto started = steady_clock::now();
  {
    EarlyChild child(
        [] {
          std::this_thread::sleep_for(10s);
          return echo_with_pid();
        },
        machine_now);
  }
  EXPECT_LT(steady_clock::now() - started, 1s);
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}

// The child asks "a", "b", ... until the parent says "stop"; it answers what it was told.
ChildWork asking() {
  return [](const std::string& request) -> Result<std::string> {
    std::string result;
    for (char name = 'a'; name <= 'z'; ++name) {
      const auto answer = ask_parent(std::string(1, name));
      if (!answer)
        return Failure{"the parent is gone"};
      if (*answer == "stop")
        break;
      result += *answer;
    }
    return result + request;
  };
}

TEST(EarlyChild, AnswersTheChildsQuestionsWithinTheCall) {
  EarlyChild child(asking, machine_now);
  std::string asked;
  const auto answer = [&](const std::string& question) {
    asked += question;
    return question == "c" ? std::string("stop") : "<" + question + ">";
  };
  EXPECT_EQ(text(child.call("!", 64, steady_clock::now() + 1s, answer)), "<a><b>!");
  EXPECT_EQ(asked, "abc");
  // Without answers the child hears empty ones; a question over max_bytes ends the call.
  EXPECT_EQ(text(child.call("?", 64, steady_clock::now() + 1s)), "?");
  EXPECT_EQ(child.call("-", 0, steady_clock::now() + 1s, answer).reason(), "more than 0 bytes");
  // A parent that keeps answering past the deadline is cut off with the child.
  const auto start = steady_clock::now();
  EXPECT_FALSE(child.call("", 64, start + 200ms, [](const std::string&) {
    std::this_thread::sleep_for(50ms);
    return std::string("x");
  }));
  EXPECT_LT(steady_clock::now() - start, 400ms);
  EXPECT_EQ(ask_parent("outside a child"), std::nullopt);
}

TEST(CallInChild, GivesBackOnlyTheResultAndLeavesNothing) {
  const ProcessCensus before = ProcessCensus::take();
  const auto deadline = steady_clock::now() + 1s;
  const auto answering = [](std::string text, bool succeeded) {
    return [=]() -> Result<std::string> {
      if (!succeeded)
        return Failure{text};
      return text;
    };
  };
  EXPECT_EQ(text(call_in_child(answering("done", true), 16, deadline, machine_now)), "done");
  EXPECT_EQ(call_in_child(answering("no", false), 16, deadline, machine_now).reason(), "no");
  EXPECT_EQ(text(call_in_child(answering(std::string(16, 'x'), true), 16, deadline, machine_now)),
            std::string(16, 'x'));
  EXPECT_EQ(
      call_in_child(answering(std::string(17, 'x'), true), 16, deadline, machine_now).reason(),
      "more than 16 bytes");
  EXPECT_EQ(ProcessCensus::take(), before);
  EXPECT_TRUE(no_child_left());
}

}  // namespace
