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
#include <random>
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

struct Exchange {
  const DhcpClient* client;
  Socket socket;
  std::uint32_t xid;
  std::vector<std::uint8_t> request;
  bool answered = false;
};

std::uint32_t random_xid() {
  std::uint32_t xid = 0;
  if (getrandom(&xid, sizeof xid, GRND_NONBLOCK) == sizeof xid)
    return xid;
  std::random_device device;
  return device();
}

// A UDP socket on the client port of one device, or none.
Socket client_port_socket(const std::string& device) {
  Socket s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0)
    return s;
  const int on = 1;
  if (setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(s.fd(), SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                 static_cast<socklen_t>(device.size())) != 0) {
    return Socket();
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(DHCP_CLIENT_PORT);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    return Socket();
  return s;
}

bool send_request(const Exchange& e) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(DHCP_SERVER_PORT);
  server.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const ssize_t sent = sendto(e.socket.fd(), e.request.data(), e.request.size(), 0,
                              reinterpret_cast<const sockaddr*>(&server), sizeof server);
  return sent == static_cast<ssize_t>(e.request.size());
}

void add_url(std::vector<std::string>& urls, std::string url) {
  if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end()) {
    urls.push_back(std::move(url));
  }
}

// Reads what is waiting on the socket; marks the exchange answered on its ACK or NAK. A
// flood of foreign datagrams only costs a few rounds of the wait loop, never the deadline.
void receive_replies(Exchange& e, std::vector<std::string>& urls) {
  std::array<std::uint8_t, RECEIVE_BUFFER_SIZE> buffer;
  for (int n = 0; n < MAX_READS_PER_WAKE; ++n) {
    const ssize_t got = recv(e.socket.fd(), buffer.data(), buffer.size(), 0);
    if (got < 0)
      return;
    const auto reply = parse_dhcp_reply(buffer.data(), static_cast<std::size_t>(got));
    if (!reply || !dhcp_reply_matches(*reply, *e.client, e.xid))
      continue;
    if (reply->message_type == DHCP_MESSAGE_ACK) {
      e.answered = true;
      if (reply->has_wpad)
        add_url(urls, checked_wpad_url(reply->wpad));
      return;
    }
    if (reply->message_type == DHCP_MESSAGE_NAK) {
      e.answered = true;
      return;
    }
  }
}

int poll_timeout_ms(Clock::time_point until) {
  const auto left = until - Clock::now();
  if (left <= Clock::duration::zero())
    return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

DhcpInformOutcome dhcp_inform(const std::vector<DhcpClient>& interfaces, Clock::time_point until) {
  DhcpInformOutcome outcome;
  std::vector<Exchange> exchanges;
  for (const DhcpClient& client : interfaces) {
    Socket s = client_port_socket(client.interface_name);
    if (s.fd() < 0)
      continue;
    const std::uint32_t xid = random_xid();
    Exchange e{&client, std::move(s), xid, build_dhcp_inform(client, xid)};
    if (send_request(e))
      exchanges.push_back(std::move(e));
  }
  outcome.asked = static_cast<int>(exchanges.size());

  // One repeat halfway covers a lost datagram without keeping anyone waiting longer.
  const Clock::time_point repeat_at = Clock::now() + (until - Clock::now()) / 2;
  bool repeated = false;
  std::vector<pollfd> fds;
  std::vector<Exchange*> waiting;
  for (;;) {
    fds.clear();
    waiting.clear();
    for (Exchange& e : exchanges) {
      if (e.answered)
        continue;
      fds.push_back({e.socket.fd(), POLLIN, 0});
      waiting.push_back(&e);
    }
    if (waiting.empty() || Clock::now() >= until)
      break;
    const Clock::time_point wake = repeated ? until : std::min(until, repeat_at);
    const int ready = poll(fds.data(), fds.size(), poll_timeout_ms(wake));
    if (ready < 0 && errno != EINTR)
      break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) != 0)
        receive_replies(*waiting[i], outcome.urls);
    }
    if (!repeated && Clock::now() >= repeat_at) {
      repeated = true;
      for (Exchange* e : waiting) {
        if (!e->answered)
          send_request(*e);
      }
    }
  }
  for (const Exchange& e : exchanges)
    outcome.answered += e.answered ? 1 : 0;
  return outcome;
}
