// pac_fetch.so: the libcurl transfer of a PAC script, loaded only in the fetch child.
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "service/common/address_literal.h"
#include "service/common/ascii_chars.h"
#include "service/common/budget.h"
#include "service/common/clock.h"
#include "service/common/deadline.h"
#include "service/fetch/module.h"

namespace {

// One hop's libcurl handle and what it points into: the callbacks' data, the error buffer,
// the pinned addresses. Never copied: libcurl holds its address.
struct Transfer {
  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // The handle first, while what it was given is still there; its pin list after it.
  ~Transfer() {
    curl_easy_cleanup(curl);
    curl_slist_free_all(pins);
  }

  // A fresh handle per hop: no connection, pin or state of one reaches the next.
  CURL* const curl = curl_easy_init();
  // The host's addresses, for CURLOPT_RESOLVE; none for a literal host.
  curl_slist* pins = nullptr;
  std::string body;
  // The host of the hop is an address: curl takes it as it is, without a resolver.
  bool literal_host = false;
  // Of the last answer's headers: the schemes of its WWW-Authenticate lines.
  std::string asked_for;
  bool token_sent = false;
  std::string gss_error;  // what libcurl said of GSS-API, when it said anything
  // libcurl's own account of a failure: which certificate fault, which connect, which timer.
  char error[CURL_ERROR_SIZE] = {};
};

// The server's words go to the trace: a scheme is a short token of letters, digits and
// dashes, and a few of them at most.
constexpr std::size_t SCHEME_MAX_BYTES = 32;
constexpr std::size_t ASKED_FOR_MAX_BYTES = 8 * (SCHEME_MAX_BYTES + 1);

void add_scheme(std::string_view element, std::string& asked_for) {
  element.remove_prefix(std::min(element.find_first_not_of(" \t"), element.size()));
  std::size_t length = 0;
  while (length < element.size() && length < SCHEME_MAX_BYTES &&
         (std::isalnum(static_cast<unsigned char>(element[length])) || element[length] == '-'))
    ++length;
  // "name=value" is a parameter of the challenge before it.
  const std::size_t next = element.find_first_not_of(" \t", length);
  const bool parameter = next != std::string_view::npos && element[next] == '=';
  const std::string scheme(element.substr(0, length));
  if (scheme.empty() || parameter || asked_for.size() + scheme.size() + 1 > ASKED_FOR_MAX_BYTES)
    return;
  if (("," + asked_for + ",").find("," + scheme + ",") != std::string::npos)
    return;
  asked_for += (asked_for.empty() ? "" : ",") + scheme;
}

// One WWW-Authenticate value may hold several challenges, each a scheme and its
// parameters, all split by commas (a quoted comma splits nothing).
void note_schemes(std::string_view value, std::string& asked_for) {
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '"')
      quoted = !quoted;
    if (i == value.size() || (value[i] == ',' && !quoted)) {
      add_scheme(value.substr(start, i - start), asked_for);
      start = i + 1;
    }
  }
}

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each answer's headers start with its status line; only the last answer's count.
  if (ascii_starts_with_ignoring_case(line, "HTTP/"))
    transfer.asked_for.clear();
  else if (ascii_starts_with_ignoring_case(line, "WWW-Authenticate:"))
    note_schemes(line.substr(17), transfer.asked_for);
  return size * count;
}

// What libcurl sent and said, seen only on a hop that may answer Negotiate.
int watch_requests(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT &&
      text.find("\r\nAuthorization: Negotiate ") != std::string_view::npos)
    transfer.token_sent = true;
  if (type == CURLINFO_TEXT && transfer.gss_error.empty() &&
      (text.find("gss") != std::string_view::npos || text.find("GSS") != std::string_view::npos)) {
    // One line for the trace, printable only.
    for (const char c : text.substr(0, std::min<std::size_t>(text.find('\n'), 200)))
      transfer.gss_error += c >= ' ' && c <= '~' ? c : '?';
  }
  return 0;
}

// Negotiate only, and only once the server asked for it (CURLAUTH_ONLY: the first
// request carries no Authorization); the empty user makes libcurl take the ticket cache's.
// Never delegated, and never sent to another host (libcurl's default, and a redirect is a
// hop of its own anyway).
bool answer_negotiate(Transfer& transfer) {
  CURL* const curl = transfer.curl;
  return curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_ONLY) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERPWD, ":") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_GSSAPI_DELEGATION, CURLGSSAPI_DELEGATION_NONE) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watch_requests) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L) == CURLE_OK;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Returning less than was offered makes libcurl abort the transfer.
  if (transfer.body.size() + n > PAC_SCRIPT_MAX_BYTES)
    return 0;
  transfer.body.append(data, n);
  return n;
}

// A name that was not pinned would start curl's threaded resolver, which can outlive
// the child's deadline on a silent DNS server: refused instead.
int refuse_own_resolver(void*, void*, void* user) {
  return static_cast<Transfer*>(user)->literal_host ? 0 : 1;
}

// Whether a socket being connected reports an ICMPv6 refusal (an ip6tables REJECT, a
// router's "administratively prohibited") at once. Without IPV6_RECVERR this kernel keeps it
// as a soft error until the SYN's retransmission a second later, so libcurl sees a pending
// connect and tries IPv4 only after its Happy Eyeballs delay.
void report_icmp_refusals(curl_socket_t fd, int on) {
  int family = 0;
  socklen_t size = sizeof family;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &size) == 0 && family == AF_INET6)
    setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
}

int while_connecting(void*, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN)
    report_icmp_refusals(fd, 1);
  return CURL_SOCKOPT_OK;
}

// Once connected, an ICMPv6 error is soft again, as for any other connection: a transient
// one must not end the transfer.
int once_connected(void* user, char*, char*, int, int) {
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(static_cast<CURL*>(user), CURLINFO_ACTIVESOCKET, &fd) == CURLE_OK &&
      fd != CURL_SOCKET_BAD)
    report_icmp_refusals(fd, 0);
  return CURL_PREREQFUNC_OK;
}

struct Hop {
  std::string host;
  long port = 0;
  bool literal = false;
};

std::string url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
    return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// Where a hop goes, as curl itself reads the URL; none for a scheme other than http(s).
std::optional<Hop> hop_of(const char* text) {
  CURLU* url = curl_url();
  if (!url)
    return std::nullopt;
  Hop hop;
  bool parsed = curl_url_set(url, CURLUPART_URL, text, 0) == CURLUE_OK;
  const std::string scheme = parsed ? url_part(url, CURLUPART_SCHEME, 0) : "";
  hop.host = parsed ? url_part(url, CURLUPART_HOST, 0) : "";
  const std::string port = parsed ? url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT) : "";
  curl_url_cleanup(url);
  if ((scheme != "http" && scheme != "https") || hop.host.empty() || port.empty())
    return std::nullopt;
  hop.port = std::strtol(port.c_str(), nullptr, 10);
  // libcurl gives an IPv6 host in brackets.
  hop.literal = hop.host.front() == '[' || is_address_literal(hop.host);
  return hop;
}

// One hop to one pinned address set, no redirect followed, neither a proxy nor the
// environment's proxy variables.
bool configure(const PacFetchHop& request, const Hop& hop, Transfer& transfer) {
  CURL* const curl = transfer.curl;
  if (!hop.literal) {
    const std::string pin = hop.host + ":" + std::to_string(hop.port) + ":" + request.addresses;
    transfer.pins = curl_slist_append(nullptr, pin.c_str());
    if (!transfer.pins)
      return false;
  }
  // The parent's deadline, on the machine's clock as every child's is.
  const Deadline deadline{decode_query_time(request.deadline), machine_now};
  // 0 would mean no limit to libcurl.
  const long total = std::max<long>(
      1, fetch_transfer_time(std::chrono::milliseconds(milliseconds_until(deadline))).count());
  const long connect = fetch_connect_wait(std::chrono::milliseconds(total)).count();
  transfer.literal_host = hop.literal;
  return curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(PAC_SCRIPT_MAX_BYTES)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_header) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
         (!request.negotiate || answer_negotiate(transfer)) &&
         curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.error) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, refuse_own_resolver) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &transfer) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, while_connecting) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, once_connected) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PREREQDATA, curl) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_RESOLVE, transfer.pins) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_URL, request.url) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total) == CURLE_OK;
}

// Where the transfer connected, none when it connected nowhere.
std::optional<std::string> address_of(CURL* curl) {
  char* ip = nullptr;
  long port = 0;
  if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip || !*ip ||
      curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &port) != CURLE_OK)
    return std::nullopt;
  std::string address = bracketed(ip);
  address += ':';
  address += std::to_string(port);
  return address;
}

// Whether libcurl has a socket to wait on; a child's descriptors are few, far below
// FD_SETSIZE.
bool waits_on_a_socket(CURLM* multi) {
  fd_set read, write, error;
  FD_ZERO(&read);
  FD_ZERO(&write);
  FD_ZERO(&error);
  int highest = -1;
  return curl_multi_fdset(multi, &read, &write, &error, &highest) == CURLM_OK && highest >= 0;
}

// curl_easy_perform, except that a refused or unreachable address gives way to the next at
// once. libcurl 7.88 notices the failure, but starts the next address only when it runs
// again, and with no socket left to wait on that is at its next timer: the Happy Eyeballs
// delay, 200 ms after the start. So when a run leaves no socket, it is run again at once.
CURLcode perform(CURL* curl) {
  CURLM* multi = curl_multi_init();
  if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  int running = 1;
  bool ran_again = false;
  for (;;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
      break;
    if (!ran_again && !waits_on_a_socket(multi)) {
      ran_again = true;
      continue;
    }
    ran_again = false;
    // libcurl shortens the wait to its own next timer, the transfer's deadline included.
    if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
      break;
  }
  CURLcode result = CURLE_FAILED_INIT;
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE)
      result = message->data.result;
  }
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  return result;
}

PacFetchOutcome unanswered(std::string why) {
  PacFetchOutcome outcome;
  outcome.error = std::move(why);
  return outcome;
}

// What came back: a 200's body, a redirect's target, or why neither.
PacFetchOutcome take_answer(CURLcode result, Transfer& transfer) {
  CURL* const curl = transfer.curl;
  PacFetchOutcome outcome;
  outcome.address = address_of(curl);
  if (result != CURLE_OK) {
    // curl_easy_strerror names only the class ("SSL peer certificate or SSH remote key was
    // not OK" for a self-signed, an expired and a mismatched certificate alike).
    if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED)
      outcome.error = "larger than the script limit";
    else if (transfer.error[0] != '\0')
      outcome.error = transfer.error;
    else
      outcome.error = curl_easy_strerror(result);
    return outcome;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
  outcome.token_sent = transfer.token_sent;
  if (outcome.status == 200) {
    outcome.body = std::move(transfer.body);
    return outcome;
  }
  char* location = nullptr;
  if (outcome.status >= 300 && outcome.status < 400 &&
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    outcome.redirect = location;
    return outcome;
  }
  outcome.error = "status " + std::to_string(outcome.status);
  if (outcome.status == 401) {
    outcome.asked_for = std::move(transfer.asked_for);
    if (!transfer.gss_error.empty())
      outcome.error += ", " + transfer.gss_error;
  }
  return outcome;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool proxyscout_fetch_init() {
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

extern "C" __attribute__((visibility("default"))) void proxyscout_fetch_hop(
    const PacFetchHop* request, PacFetchOutcome* outcome) {
  const std::optional<Hop> hop = hop_of(request->url);
  if (!hop) {
    *outcome = unanswered("not an http or https URL");
    return;
  }
  Transfer transfer;
  if (transfer.curl && configure(*request, *hop, transfer))
    *outcome = take_answer(perform(transfer.curl), transfer);
  else
    *outcome = unanswered("could not set up the transfer");
}
