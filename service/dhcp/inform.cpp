#include "service/dhcp/inform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "service/dhcp/wpad_url.h"

namespace {

using Clock = std::chrono::steady_clock;

// Big enough for any reply a 1500-byte link carries; longer ones are cut and then refused.
constexpr std::size_t RECEIVE_BUFFER_SIZE = 1500;
constexpr int MAX_READS_PER_WAKE = 32;

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Socket() {
    if (fd_ >= 0)
      close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Refusals traced per interface; a flood of foreign datagrams would drown the trace.
constexpr int MAX_TRACED_REFUSALS = 8;

struct Exchange {
  const DhcpClient* client;
  Socket socket;
  std::uint32_t xid;
  std::vector<std::uint8_t> request;
  bool answered = false;        // an ACK or NAK came
  bool found_url = false;       // an ACK with a valid option 252 came
  Clock::time_point sent_at{};  // of the latest INFORM
  Clock::time_point listen_until{};
  int refusals = 0;

  bool done(Clock::time_point now) const { return found_url || (answered && now >= listen_until); }
};

std::string address_text(const void* address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, address, text, sizeof text);
  return text;
}

void trace_interface(const Trace& trace, const DhcpClient& client, const std::string& text) {
  trace.event("dhcp", client.interface_name + ": " + text);
}

std::uint32_t random_xid() {
  std::uint32_t xid = 0;
  if (getrandom(&xid, sizeof xid, GRND_NONBLOCK) == sizeof xid)
    return xid;
  std::random_device device;
  return device();
}

// A UDP socket on the client port of one device, or none and what failed.
Socket client_port_socket(const std::string& device, std::string& failure) {
  Socket s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0) {
    failure = std::string("no socket: ") + std::strerror(errno);
    return s;
  }
  const int on = 1;
  if (setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(s.fd(), SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                 static_cast<socklen_t>(device.size())) != 0) {
    failure = std::string("cannot bind to the device: ") + std::strerror(errno);
    return Socket();
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(DHCP_CLIENT_PORT);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    failure = std::string("cannot bind the client port: ") + std::strerror(errno);
    return Socket();
  }
  return s;
}

bool send_request(Exchange& e) {
  e.sent_at = Clock::now();
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(DHCP_SERVER_PORT);
  server.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const ssize_t sent = sendto(e.socket.fd(), e.request.data(), e.request.size(), 0,
                              reinterpret_cast<const sockaddr*>(&server), sizeof server);
  return sent == static_cast<ssize_t>(e.request.size());
}

bool add_url(std::vector<std::string>& urls, std::string url) {
  if (url.empty())
    return false;
  if (std::find(urls.begin(), urls.end(), url) == urls.end())
    urls.push_back(std::move(url));
  return true;
}

void refuse(Exchange& e, const Trace& trace, const std::string& text) {
  if (++e.refusals <= MAX_TRACED_REFUSALS)
    trace_interface(trace, *e.client, text);
}

// Reads what is waiting on the socket. A flood of foreign datagrams only costs a few rounds
// of the wait loop, never the deadline.
void receive_replies(Exchange& e, Clock::duration second_server_wait,
                     std::vector<std::string>& urls, const Trace& trace) {
  std::array<std::uint8_t, RECEIVE_BUFFER_SIZE> buffer;
  for (int n = 0; n < MAX_READS_PER_WAKE && !e.found_url; ++n) {
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = recvfrom(e.socket.fd(), buffer.data(), buffer.size(), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0)
      return;
    const std::string sender = address_text(&from.sin_addr);
    // A cut datagram could hold a cut option.
    if (static_cast<std::size_t>(got) > buffer.size()) {
      refuse(e, trace,
             "datagram from " + sender + " refused: longer than " + std::to_string(buffer.size()) +
                 " bytes");
      continue;
    }
    const char* why = nullptr;
    const auto reply = parse_dhcp_reply(buffer.data(), static_cast<std::size_t>(got), &why);
    if (!reply) {
      refuse(e, trace, "datagram from " + sender + " refused: " + why);
      continue;
    }
    if (!dhcp_reply_matches(*reply, *e.client, e.xid)) {
      refuse(e, trace, "reply from " + sender + " to another request ignored");
      continue;
    }
    if (reply->message_type != DHCP_MESSAGE_ACK && reply->message_type != DHCP_MESSAGE_NAK) {
      refuse(e, trace,
             "reply from " + sender + " of message type " + std::to_string(reply->message_type) +
                 " ignored");
      continue;
    }
    const char* kind = reply->message_type == DHCP_MESSAGE_ACK ? "ACK" : "NAK";
    std::string text = std::string(kind) + " from " + sender;
    if (reply->message_type == DHCP_MESSAGE_ACK && reply->has_wpad) {
      text += ", option 252 " + trace_quote(reply->wpad);
      e.found_url = add_url(urls, checked_wpad_url(reply->wpad));
      if (!e.found_url)
        text += " refused: not an http or https URL";
    } else if (reply->message_type == DHCP_MESSAGE_ACK) {
      text += ", no option 252";
    }
    if (!e.found_url && !e.answered) {
      // A server further away answers later by up to about half the round trip this one took.
      const Clock::time_point now = Clock::now();
      const auto listen = std::max<Clock::duration>(second_server_wait, (now - e.sent_at) / 2);
      e.listen_until = now + listen;
      char more[64];
      std::snprintf(more, sizeof more, "; listening %.1f ms more for another server",
                    std::chrono::duration<double, std::milli>(listen).count());
      text += more;
    }
    e.answered = true;
    trace_interface(trace, *e.client, text);
  }
}

int poll_timeout_ms(Clock::time_point until) {
  const auto left = until - Clock::now();
  if (left <= Clock::duration::zero())
    return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

DhcpInformOutcome dhcp_inform(const std::vector<DhcpClient>& interfaces, Clock::time_point until,
                              Clock::duration second_server_wait, const Trace& trace) {
  DhcpInformOutcome outcome;
  std::vector<Exchange> exchanges;
  for (const DhcpClient& client : interfaces) {
    std::string failure;
    Socket s = client_port_socket(client.interface_name, failure);
    if (s.fd() < 0) {
      trace_interface(trace, client, "not asked: " + failure);
      continue;
    }
    const std::uint32_t xid = random_xid();
    Exchange e{&client, std::move(s), xid, build_dhcp_inform(client, xid)};
    if (!send_request(e)) {
      trace_interface(trace, client, std::string("DHCPINFORM not sent: ") + std::strerror(errno));
      continue;
    }
    trace_interface(trace, client, "DHCPINFORM sent from " + address_text(client.address.data()));
    exchanges.push_back(std::move(e));
  }
  outcome.asked = static_cast<int>(exchanges.size());

  // One repeat halfway covers a lost datagram without keeping anyone waiting longer.
  const Clock::time_point repeat_at = Clock::now() + (until - Clock::now()) / 2;
  bool repeated = false;
  std::vector<pollfd> fds;
  std::vector<Exchange*> waiting;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= until)
      break;
    fds.clear();
    waiting.clear();
    Clock::time_point wake = repeated ? until : std::min(until, repeat_at);
    for (Exchange& e : exchanges) {
      if (e.done(now))
        continue;
      fds.push_back({e.socket.fd(), POLLIN, 0});
      waiting.push_back(&e);
      if (e.answered)
        wake = std::min(wake, e.listen_until);
    }
    if (waiting.empty())
      break;
    const int ready = poll(fds.data(), fds.size(), poll_timeout_ms(wake));
    if (ready < 0 && errno != EINTR)
      break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) != 0)
        receive_replies(*waiting[i], second_server_wait, outcome.urls, trace);
    }
    if (!repeated && Clock::now() >= repeat_at) {
      repeated = true;
      for (Exchange* e : waiting) {
        if (!e->answered && send_request(*e))
          trace_interface(trace, *e->client, "DHCPINFORM sent again");
      }
    }
  }
  for (const Exchange& e : exchanges) {
    outcome.answered += e.answered ? 1 : 0;
    if (!e.answered)
      trace_interface(trace, *e.client, "no answer");
    if (e.refusals > MAX_TRACED_REFUSALS) {
      trace_interface(trace, *e.client,
                      std::to_string(e.refusals - MAX_TRACED_REFUSALS) + " more datagrams refused");
    }
  }
  return outcome;
}
