// Every time limit and size limit of the service, in one place; the README lists them.
#pragma once

#include <chrono>
#include <cstddef>

using namespace std::chrono_literals;

// One query ends within this, whatever the network does.
constexpr auto QUERY_BUDGET = 4500ms;
// How long the DHCP step waits for INFORM replies; a LAN server answers in milliseconds.
constexpr auto DHCP_WAIT = 250ms;
// After an ACK without option 252, how long a second server on the link may take to send
// one; a LAN's servers answer within milliseconds of each other. Inside DHCP_WAIT.
constexpr auto DHCP_SECOND_SERVER_WAIT = 20ms;
// One lease source read without privileges (a bus call, a directory of lease files).
constexpr auto LEASE_SOURCE_WAIT = 100ms;
// The whole DHCP step: the INFORM round, a bus that never answers, the lease files.
constexpr auto DHCP_STEP_LIMIT = DHCP_WAIT + 2 * LEASE_SOURCE_WAIT;

// One PAC download: name lookup and connect, and the whole transfer, redirects included.
constexpr auto FETCH_CONNECT_TIMEOUT = 1000ms;
constexpr auto FETCH_TIMEOUT = 2000ms;
constexpr long FETCH_MAX_REDIRECTS = 3;
constexpr std::size_t PAC_SCRIPT_MAX_BYTES = 1024 * 1024;

// One script evaluation. The wall time is held back from the search for a script, so
// a script found late still gets it.
constexpr auto EVAL_WALL_TIME = 1000ms;
constexpr long EVAL_CPU_SECONDS = 1;
// What a script may allocate beyond the address space the process already has.
constexpr std::size_t EVAL_MEMORY_HEADROOM = 256 * 1024 * 1024;
// Longer answers are refused, not cut: a cut list could name a proxy the script never meant.
constexpr std::size_t PAC_ANSWER_MAX_BYTES = 64 * 1024;
