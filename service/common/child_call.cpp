#include "service/common/child_call.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "service/common/syscall_filter.h"
#include "service/common/whole_buffer.h"

namespace {

// A request is its length and its bytes; a reply is a status byte, the length and the
// bytes, so one child can serve several requests in turn.
constexpr char CHILD_SUCCEEDED = '1';
constexpr char CHILD_FAILED = '0';
// A question from the child: the length and the bytes follow; the parent's answer is a
// length and bytes, like a request.
constexpr char CHILD_ASKS = '?';
// The child's last words: the length and the number of the system call its filter
// trapped.
constexpr char CHILD_TRAPPED = '!';
// A failure's bytes are its reason, cut to this.
constexpr std::size_t CHILD_REASON_MAX_BYTES = 256;
using Length = std::uint64_t;
using CallNumber = std::int32_t;

// The child's end of the socket, once it serves requests.
int parent_socket = -1;

bool send_block(int fd, const std::string& bytes, const Deadline* deadline) {
  const Length length = bytes.size();
  return write_whole(fd, reinterpret_cast<const char*>(&length), sizeof length, deadline) &&
         write_whole(fd, bytes.data(), bytes.size(), deadline);
}

Result<std::string> receive_block(int fd, std::size_t max_bytes, const Deadline* deadline) {
  const std::optional<std::string> header = read_whole(fd, sizeof(Length), deadline);
  if (!header)
    return Failure{"no answer"};
  Length length = 0;
  std::memcpy(&length, header->data(), sizeof length);
  if (length > max_bytes)
    return Failure{"more than " + std::to_string(max_bytes) + " bytes"};
  std::optional<std::string> bytes = read_whole(fd, length, deadline);
  if (!bytes)
    return Failure{"no answer"};
  return std::move(*bytes);
}

// Another child's channel or a socket of the host's is no business of this child's.
void close_descriptors_but(std::vector<int> kept) {
  kept.push_back(STDERR_FILENO);
  std::sort(kept.begin(), kept.end());
  unsigned next = 0;
  for (const int fd : kept) {
    if (fd >= static_cast<int>(next)) {
      if (fd > static_cast<int>(next))
        close_range(next, static_cast<unsigned>(fd) - 1, 0);
      next = static_cast<unsigned>(fd) + 1;
    }
  }
  close_range(next, ~0U, 0);
}

// The filter traps a forbidden call instead of making it: the parent is told which, in
// one write, and the child dies of the signal as the filter alone would have it die.
constexpr std::size_t TRAPPED_FRAME_BYTES = 1 + sizeof(Length) + sizeof(CallNumber);

void report_trapped_call(int, siginfo_t* info, void*) {
  char frame[TRAPPED_FRAME_BYTES];
  const Length length = sizeof(CallNumber);
  const CallNumber call = info->si_syscall;
  frame[0] = CHILD_TRAPPED;
  std::memcpy(frame + 1, &length, sizeof length);
  std::memcpy(frame + 1 + sizeof length, &call, sizeof call);
  if (write(parent_socket, frame, sizeof frame) < 0) {
    // Dying is all that is left to do either way.
  }
  signal(SIGSYS, SIG_DFL);
  sigset_t sigsys;
  sigemptyset(&sigsys);
  sigaddset(&sigsys, SIGSYS);
  sigprocmask(SIG_UNBLOCK, &sigsys, nullptr);
  raise(SIGSYS);
  _exit(1);
}

void report_trapped_calls() {
  struct sigaction action = {};
  action.sa_sigaction = report_trapped_call;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSYS, &action, nullptr);
}

ChildWork refuse_all() {
  return [](const std::string&) -> Result<std::string> { return Failure{"not confined"}; };
}

[[noreturn]] void serve(int fd, const std::function<ChildWork()>& prepare,
                        const std::optional<ChildConfinement>& confinement) {
  // Should the host die mid-query, its children go with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A child handles what the network sent: no crash of it may leave a core behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  std::vector<int> kept{STDIN_FILENO, STDOUT_FILENO, fd};
  if (confinement && confinement->trace().enabled())
    kept.push_back(confinement->trace().fd());
  close_descriptors_but(kept);
  parent_socket = fd;
  if (confinement)
    report_trapped_calls();
  const ChildWork work = !confinement || confinement->apply() ? prepare() : refuse_all();
  for (;;) {
    const Result<std::string> request = receive_block(fd, SIZE_MAX, nullptr);
    if (!request)
      _exit(0);
    const Result<std::string> result = work(*request);
    const char status = result ? CHILD_SUCCEEDED : CHILD_FAILED;
    const std::string frame = result ? *result : result.reason().substr(0, CHILD_REASON_MAX_BYTES);
    if (!write_whole(fd, &status, 1, nullptr) || !send_block(fd, frame, nullptr))
      _exit(1);
  }
}

}  // namespace

EarlyChild::EarlyChild(std::function<ChildWork()> prepare, ReadClock now,
                       std::optional<ChildConfinement> confinement)
    : prepare_(std::move(prepare)), confinement_(std::move(confinement)), now_(std::move(now)) {
  start();
}

EarlyChild::~EarlyChild() {
  stop();
}

void EarlyChild::start() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    serve(fds[1], prepare_, confinement_);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  socket_ = fds[0];
}

void EarlyChild::abandon() {
  if (pid_ < 0 || killed_)
    return;
  close(socket_);
  socket_ = -1;
  kill(pid_, SIGKILL);
  killed_ = true;
}

void EarlyChild::stop() {
  if (pid_ < 0)
    return;
  if (!killed_) {
    kill(pid_, SIGKILL);
    killed_ = true;
  }
  // A host that ignores SIGCHLD leaves no status to collect: waitpid still waits for the end.
  int status = 0;
  pid_t reaped = -1;
  while ((reaped = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped == pid_) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS && trapped_call_ < 0)
      read_trapped_call();
    trace_death(status);
  }
  if (socket_ >= 0)
    close(socket_);
  socket_ = -1;
  pid_ = -1;
  killed_ = false;
  trapped_call_ = -1;
}

// The child's last words wait in the socket when nothing was read since (a request it
// died before taking, say): the child is gone, so they are the socket's last bytes.
void EarlyChild::read_trapped_call() {
  if (socket_ < 0)
    return;
  std::string last;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    last.append(buffer, static_cast<std::size_t>(n));
    if (last.size() > TRAPPED_FRAME_BYTES)
      last.erase(0, last.size() - TRAPPED_FRAME_BYTES);
  }
  Length length = 0;
  if (last.size() != TRAPPED_FRAME_BYTES || last[0] != CHILD_TRAPPED)
    return;
  std::memcpy(&length, last.data() + 1, sizeof length);
  if (length == sizeof(CallNumber))
    std::memcpy(&trapped_call_, last.data() + 1 + sizeof length, sizeof(CallNumber));
}

void EarlyChild::trace_death(int status) const {
  if (!confinement_ || !WIFSIGNALED(status))
    return;
  const int signal = WTERMSIG(status);
  if (killed_ && signal == SIGKILL)
    return;
  const char* abbreviation = sigabbrev_np(signal);
  std::string text = confinement_->name();
  text += ' ';
  text += std::to_string(pid_);
  text += " killed by ";
  text += abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
  if (signal == SIGSYS && trapped_call_ >= 0) {
    text += ": its filter forbids ";
    text += syscall_name(trapped_call_);
  }
  confinement_->trace().event(TraceStep::CHILD, text);
}

bool EarlyChild::send(const std::string& request, QueryTime deadline) {
  if (killed_)
    return false;
  if (pid_ < 0)
    start();
  if (pid_ < 0)
    return false;
  const Deadline until{deadline, now_};
  if (send_block(socket_, request, &until))
    return true;
  stop();
  return false;
}

Result<std::string> EarlyChild::receive(std::size_t max_bytes, QueryTime deadline,
                                        const ParentAnswers& answer) {
  lost_ = true;
  if (killed_ || pid_ < 0)
    return Failure{"no child"};
  const Deadline until{deadline, now_};
  for (;;) {
    const std::optional<std::string> status_byte = read_whole(socket_, 1, &until);
    const char status = status_byte ? status_byte->front() : '\0';
    Result<std::string> block = Failure{"no answer"};
    if (status_byte)
      block = receive_block(socket_,
                            status == CHILD_TRAPPED  ? sizeof(CallNumber)
                            : status == CHILD_FAILED ? CHILD_REASON_MAX_BYTES
                                                     : max_bytes,
                            &until);
    if (!block) {
      stop();
      return block;
    }
    // Its end follows.
    if (status == CHILD_TRAPPED) {
      CallNumber call = -1;
      if (block->size() == sizeof call)
        std::memcpy(&call, block->data(), sizeof call);
      trapped_call_ = call;
      continue;
    }
    if (status != CHILD_ASKS) {
      lost_ = false;
      if (status != CHILD_SUCCEEDED)
        return Failure{*block};
      return block;
    }
    // A child that asks without end is cut off at the deadline too.
    if (now_() >= deadline ||
        !send_block(socket_, answer ? answer(*block) : std::string(), &until)) {
      stop();
      return Failure{"no answer"};
    }
  }
}

Result<std::string> EarlyChild::call(const std::string& request, std::size_t max_bytes,
                                     QueryTime deadline, const ParentAnswers& answer) {
  if (!send(request, deadline)) {
    lost_ = true;
    return Failure{"no child to ask"};
  }
  return receive(max_bytes, deadline, answer);
}

std::optional<std::string> ask_parent(const std::string& question) {
  const char status = CHILD_ASKS;
  if (parent_socket < 0 || !write_whole(parent_socket, &status, 1, nullptr) ||
      !send_block(parent_socket, question, nullptr))
    return std::nullopt;
  Result<std::string> answer = receive_block(parent_socket, SIZE_MAX, nullptr);
  if (!answer)
    return std::nullopt;
  return std::move(*answer);
}

Result<std::string> call_in_child(const std::function<Result<std::string>()>& work,
                                  std::size_t max_bytes, QueryTime deadline, ReadClock now,
                                  std::optional<ChildConfinement> confinement) {
  EarlyChild child([&] { return ChildWork([&](const std::string&) { return work(); }); },
                   std::move(now), std::move(confinement));
  return child.call({}, max_bytes, deadline);
}
