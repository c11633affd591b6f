#include "service/dhcp/reply_wait.h"

#include "service/common/budget.h"

std::optional<QueryClock::duration> ReplyWait::heard(QueryTime sent_at, QueryTime at,
                                                     bool with_url) {
  const bool first = !replied_;
  replied_ = true;
  if (with_url) {
    found_url_ = true;
    return std::nullopt;
  }
  if (!first)
    return std::nullopt;
  const QueryClock::duration listen = second_server_listen(second_server_wait_, at - sent_at);
  listen_until_ = at + listen;
  return listen;
}
