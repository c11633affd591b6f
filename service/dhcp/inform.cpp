#include "service/dhcp/inform.h"

#include "service/common/budget.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "service/dhcp/reply_wait.h"
#include "service/dhcp/wpad_url.h"

namespace {

constexpr int MAX_READS_PER_WAKE = 32;
// Refusals traced per interface; a flood of foreign datagrams would drown the trace.
constexpr int MAX_TRACED_REFUSALS = 8;

struct Exchange {
  const DhcpClient* client;
  InformTransport::Port port;
  std::uint32_t xid;
  std::vector<std::uint8_t> request;
  ReplyWait wait;
  QueryTime sent_at{};   // of the latest INFORM
  QueryTime first_at{};  // of the round's first
  // A link silent in its last round too has no server, not a lost INFORM: no repeat, so
  // that it hears one INFORM a second.
  bool may_repeat = true;
  std::vector<DiscoveredUrl> urls;
  int refusals = 0;
};

std::string address_text(const void* address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, address, text, sizeof text);
  return text;
}

void trace_interface(const Trace& trace, const DhcpClient& client, const std::string& text) {
  trace.event(TraceStep::DHCP, client.interface_name + ": " + text);
}

std::uint32_t random_xid() {
  std::uint32_t xid = 0;
  if (getrandom(&xid, sizeof xid, GRND_NONBLOCK) == sizeof xid)
    return xid;
  std::random_device device;
  return device();
}

Result<Done> send_request(InformTransport& transport, Exchange& e) {
  e.sent_at = transport.now();
  return transport.send(e.port, e.request);
}

void refuse(Exchange& e, const Trace& trace, const std::string& text) {
  if (++e.refusals <= MAX_TRACED_REFUSALS)
    trace_interface(trace, *e.client, text);
}

// One datagram that came for e: refused, ignored, or a reply that counts.
void take_datagram(InformTransport& transport, Exchange& e, const InformDatagram& d,
                   std::vector<DiscoveredUrl>& urls, const Trace& trace) {
  // Each interface keeps its own for the memory; the round's list is of them all.
  const std::string sender = address_text(d.sender.data());
  // A cut datagram could hold a cut option.
  if (d.size > DHCP_REPLY_MAX_BYTES || d.size > d.bytes.size()) {
    refuse(e, trace,
           "datagram from " + sender + " refused: longer than " +
               std::to_string(DHCP_REPLY_MAX_BYTES) + " bytes");
    return;
  }
  const Result<DhcpReply> reply = parse_dhcp_reply(d.bytes.data(), d.size);
  if (!reply) {
    refuse(e, trace, "datagram from " + sender + " refused: " + reply.reason());
    return;
  }
  if (!dhcp_reply_matches(*reply, *e.client, e.xid)) {
    refuse(e, trace, "reply from " + sender + " to another request ignored");
    return;
  }
  if (reply->message_type != DHCP_MESSAGE_ACK && reply->message_type != DHCP_MESSAGE_NAK) {
    refuse(e, trace,
           "reply from " + sender + " of message type " + std::to_string(reply->message_type) +
               " ignored");
    return;
  }
  const bool ack = reply->message_type == DHCP_MESSAGE_ACK;
  std::string text = std::string(ack ? "ACK" : "NAK") + " from " + sender;
  bool with_url = false;
  if (ack && reply->wpad) {
    text += ", option 252 " + trace_quote(*reply->wpad);
    std::optional<std::string> url = checked_wpad_url(*reply->wpad);
    with_url = url.has_value();
    if (url) {
      const DiscoveredUrl found{std::move(*url),
                                "DHCP on " + e.client->interface_name + " (server " + sender + ")"};
      add_discovered(urls, found);
      add_discovered(e.urls, found);
    }
    if (!with_url)
      text += " refused: not an http or https URL";
  } else if (ack) {
    text += ", no option 252";
  }
  if (const auto listen = e.wait.heard(e.sent_at, transport.now(), with_url)) {
    char more[64];
    std::snprintf(more, sizeof more, "; listening %.1f ms more for another server",
                  std::chrono::duration<double, std::milli>(*listen).count());
    text += more;
  }
  trace_interface(trace, *e.client, text);
}

// Reads what is waiting for e. A flood of foreign datagrams only costs a few rounds of the
// wait loop, never the deadline.
void receive_replies(InformTransport& transport, Exchange& e, std::vector<DiscoveredUrl>& urls,
                     const Trace& trace) {
  for (int n = 0; n < MAX_READS_PER_WAKE && !e.wait.found_url(); ++n) {
    const std::optional<InformDatagram> d = transport.receive(e.port);
    if (!d)
      return;
    take_datagram(transport, e, *d, urls, trace);
  }
}

void receive_ready(InformTransport& transport, const std::vector<Exchange*>& waiting,
                   const std::vector<bool>& ready, std::vector<DiscoveredUrl>& urls,
                   const Trace& trace) {
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    if (ready[i])
      receive_replies(transport, *waiting[i], urls, trace);
  }
}

// A round of less than DHCP_INFORM_INTERVAL ago, its reply or its silence taken again.
void reuse(const DhcpClient& client, const RememberedRound& round, QueryTime now,
           DhcpInformOutcome& outcome, const Trace& trace) {
  ++outcome.asked;
  char ago[64];
  std::snprintf(ago, sizeof ago, " of %.1f s ago reused",
                std::chrono::duration<double>(now - round.asked_at).count());
  if (!round.replied) {
    trace_interface(trace, client, std::string("silence") + ago);
    return;
  }
  ++outcome.replied;
  std::string text = std::string("answer") + ago;
  for (const DiscoveredUrl& url : round.urls) {
    text += ", option 252 " + trace_quote(url.url);
    add_discovered(outcome.urls, url);
  }
  if (round.urls.empty())
    text += ", no option 252";
  trace_interface(trace, client, text);
}

std::vector<Exchange> send_informs(InformTransport& transport,
                                   const std::vector<DhcpClient>& interfaces,
                                   QueryClock::duration second_server_wait, InformMemory& memory,
                                   DhcpInformOutcome& outcome, const Trace& trace) {
  std::vector<Exchange> exchanges;
  for (const DhcpClient& client : interfaces) {
    const QueryTime now = transport.now();
    if (const std::optional<RememberedRound> round = memory.recent(client, now)) {
      reuse(client, *round, now, outcome, trace);
      continue;
    }
    const Result<InformTransport::Port> port = transport.open(client.interface_name);
    if (!port) {
      trace_interface(trace, client, "not asked: " + port.reason());
      continue;
    }
    const std::uint32_t xid = random_xid();
    Exchange e{&client,
               *port,
               xid,
               build_dhcp_inform(client, xid),
               ReplyWait(second_server_wait),
               {},
               {},
               !memory.silent_last(client),
               {},
               0};
    if (const Result<Done> sent = send_request(transport, e); !sent) {
      trace_interface(trace, client, "DHCPINFORM not sent: " + sent.reason());
      transport.close(e.port);
      continue;
    }
    e.first_at = e.sent_at;
    trace_interface(trace, client, "DHCPINFORM sent from " + address_text(client.address.data()));
    exchanges.push_back(std::move(e));
  }
  return exchanges;
}

}  // namespace

DhcpInformOutcome dhcp_inform(InformTransport& transport, const std::vector<DhcpClient>& interfaces,
                              QueryTime until, QueryClock::duration second_server_wait,
                              InformMemory& memory, const Trace& trace,
                              const RoundCompanion& beside) {
  DhcpInformOutcome outcome;
  std::vector<Exchange> exchanges =
      send_informs(transport, interfaces, second_server_wait, memory, outcome, trace);
  outcome.asked += static_cast<int>(exchanges.size());

  const QueryTime repeat_at = inform_repeat_at(transport.now(), until);
  bool repeated = false;
  BesideRound side = beside ? BesideRound::more : BesideRound::finished;
  std::vector<InformTransport::Port> ports;
  std::vector<Exchange*> waiting;
  for (;;) {
    const QueryTime now = transport.now();
    if (now >= until)
      break;
    ports.clear();
    waiting.clear();
    QueryTime wake = repeated ? until : std::min(until, repeat_at);
    for (Exchange& e : exchanges) {
      if (e.wait.done(now))
        continue;
      ports.push_back(e.port);
      waiting.push_back(&e);
      if (const auto listen_until = e.wait.listen_until())
        wake = std::min(wake, *listen_until);
    }
    if (waiting.empty())
      break;
    // Work beside the round looks only at what has come so far.
    if (side == BesideRound::more)
      wake = now;
    const std::optional<std::vector<bool>> ready = transport.wait(ports, wake);
    if (!ready)
      break;
    receive_ready(transport, waiting, *ready, outcome.urls, trace);
    if (!repeated && transport.now() >= repeat_at) {
      repeated = true;
      for (Exchange* e : waiting) {
        if (e->may_repeat && !e->wait.replied() && send_request(transport, *e))
          trace_interface(trace, *e->client, "DHCPINFORM sent again");
      }
    }
    if (side == BesideRound::more) {
      side = beside();
      if (side == BesideRound::ends_round) {
        // What came while it worked still counts, ahead of its own.
        if (const auto last = transport.wait(ports, transport.now()))
          receive_ready(transport, waiting, *last, outcome.urls, trace);
        outcome.cut = true;
        break;
      }
    }
  }
  for (const Exchange& e : exchanges) {
    outcome.replied += e.wait.replied() ? 1 : 0;
    if (!e.wait.replied()) {
      trace_interface(trace, *e.client,
                      transport.port_shared(e.port)
                          ? "no answer: another socket on the client port takes its replies"
                          : (outcome.cut ? "no answer so far" : "no answer"));
    }
    transport.close(e.port);
    // The INFORM went out: whatever came of it stands for the interval, silence included.
    memory.remember(*e.client, {e.first_at, e.wait.replied(), e.urls});
    if (e.refusals > MAX_TRACED_REFUSALS) {
      trace_interface(trace, *e.client,
                      std::to_string(e.refusals - MAX_TRACED_REFUSALS) + " more datagrams refused");
    }
  }
  return outcome;
}
