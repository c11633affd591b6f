// How long one interface listens for replies to its INFORM.
#pragma once

#include <chrono>
#include <optional>

#include "service/common/clock.h"

// The round on an interface is over at its first ACK with a valid option 252. After its
// first ACK or NAK without one, a second server on the link still has second_server_wait, or
// half the time that reply took if that is longer, to send an ACK with it: a server further
// away answers later by up to about half the round trip the nearer one took.
class ReplyWait {
 public:
  explicit ReplyWait(QueryClock::duration second_server_wait)
      : second_server_wait_(second_server_wait) {}

  // An ACK or NAK that came at `at` for the INFORM sent at sent_at; with_url when it is an
  // ACK with a valid option 252. When it starts the wait for a second server: how long.
  std::optional<QueryClock::duration> heard(QueryTime sent_at, QueryTime at, bool with_url);

  bool replied() const { return replied_; }
  bool found_url() const { return found_url_; }
  bool done(QueryTime now) const { return found_url_ || (replied_ && now >= listen_until_); }
  // When a second server's time is up; none before the first reply.
  std::optional<QueryTime> listen_until() const {
    return replied_ && !found_url_ ? std::optional(listen_until_) : std::nullopt;
  }

 private:
  QueryClock::duration second_server_wait_;
  bool replied_ = false;
  bool found_url_ = false;
  QueryTime listen_until_{};
};
