// How long one interface listens for replies to its INFORM.
#pragma once

#include <chrono>
#include <optional>

// The round on an interface is over at its first ACK with a valid option 252. After its
// first ACK or NAK without one, a second server on the link still has second_server_wait, or
// half the time that reply took if that is longer, to send an ACK with it: a server further
// away answers later by up to about half the round trip the nearer one took.
class ReplyWait {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReplyWait(Clock::duration second_server_wait)
      : second_server_wait_(second_server_wait) {}

  // An ACK or NAK that came at `at` for the INFORM sent at sent_at; with_url when it is an
  // ACK with a valid option 252. When it starts the wait for a second server: how long.
  std::optional<Clock::duration> heard(Clock::time_point sent_at, Clock::time_point at,
                                       bool with_url);

  bool answered() const { return answered_; }
  bool found_url() const { return found_url_; }
  bool done(Clock::time_point now) const {
    return found_url_ || (answered_ && now >= listen_until_);
  }
  // When a second server's time is up; none before the first reply.
  std::optional<Clock::time_point> listen_until() const {
    return answered_ && !found_url_ ? std::optional(listen_until_) : std::nullopt;
  }

 private:
  Clock::duration second_server_wait_;
  bool answered_ = false;
  bool found_url_ = false;
  Clock::time_point listen_until_{};
};
