// Every time limit and size limit of the service, in one place; the README lists them.
#pragma once

#include <chrono>
#include <cstddef>

// One query ends within this, whatever the network does.
constexpr std::chrono::milliseconds QUERY_BUDGET{4500};
// How long the DHCP step waits for INFORM replies; a LAN server answers in milliseconds.
constexpr std::chrono::milliseconds DHCP_WAIT{250};
// One INFORM round per interface per this: a query sooner takes that round's answer, or its
// silence, again. A tool run with no input queries back to back, and each INFORM is a
// broadcast every host on the link receives.
constexpr std::chrono::milliseconds DHCP_INFORM_INTERVAL{1000};
// After an ACK without option 252, how much later than it a second server on the link may
// answer with one (or half the first ACK's round trip, if that is longer). Two real servers
// on one link answered more than 2 ms apart in 2 passes of 60 in the lab; the wait is what
// a pass without WPAD spends beyond its first ACK. Inside DHCP_WAIT.
constexpr std::chrono::milliseconds DHCP_SECOND_SERVER_WAIT{10};
// One lease source read without privileges (a bus call, a directory of lease files).
constexpr std::chrono::milliseconds LEASE_SOURCE_WAIT{100};
// The whole DHCP step: the INFORM round, a bus that never answers, the lease files.
constexpr std::chrono::milliseconds DHCP_STEP_LIMIT = DHCP_WAIT + 2 * LEASE_SOURCE_WAIT;

// One PAC download: its connect, and the whole transfer, redirects included.
constexpr std::chrono::milliseconds FETCH_CONNECT_TIMEOUT{1000};
// A candidate's name lookup, from its start; they all start with the query.
constexpr std::chrono::milliseconds LOOKUP_TIMEOUT = FETCH_CONNECT_TIMEOUT;
constexpr std::chrono::milliseconds FETCH_TIMEOUT{2000};
// libcurl ends a transfer this much (or a quarter of its time, if less) before the parent
// would kill its child, so that the trace says which timer ran out.
constexpr std::chrono::milliseconds FETCH_STOP_MARGIN{50};
constexpr long FETCH_MAX_REDIRECTS = 3;
constexpr std::size_t PAC_SCRIPT_MAX_BYTES = 1024 * 1024;
// The download child's report: the script and its last URL, which libcurl's cap on one
// header line (100 KiB) keeps below the rest.
constexpr std::size_t PAC_DOWNLOAD_REPORT_MAX_BYTES = PAC_SCRIPT_MAX_BYTES + 128 * 1024;

// One script evaluation runs until the query's budget ends, and this much of it at least
// is held back from the search for a script. Its CPU time is bounded by its wall time.
constexpr std::chrono::milliseconds EVAL_WALL_TIME{1000};
// The engine stops a script this much (or a quarter of its time, if less) before the
// parent would kill its child, so that the trace tells why it ended. With every core busy
// the watchdog's wake-up and the child's last write took more than 20 ms.
constexpr std::chrono::milliseconds EVAL_STOP_MARGIN{100};
// What a script may allocate beyond the address space the process already has.
constexpr std::size_t EVAL_MEMORY_HEADROOM = 256 * 1024 * 1024;
// The engine's own limit on its garbage-collected heap, within that headroom.
constexpr std::size_t EVAL_HEAP_MAX_BYTES = 128 * 1024 * 1024;
// A script's name lookups: each one, and all of one evaluation together, in time and in
// number (each costs a round trip between processes besides the lookup).
constexpr std::chrono::milliseconds PAC_LOOKUP_TIMEOUT{250};
constexpr std::chrono::milliseconds PAC_LOOKUP_BUDGET{500};
constexpr int PAC_LOOKUP_MAX_COUNT = 1000;
// Longer answers are refused, not cut: a cut list could name a proxy the script never meant.
constexpr std::size_t PAC_ANSWER_MAX_BYTES = 64 * 1024;
