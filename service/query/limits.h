// Every time limit and size limit of the service, in one place; the README lists them.
#pragma once

#include <chrono>
#include <cstddef>

using namespace std::chrono_literals;

// One query ends within this, whatever the network does.
constexpr auto QUERY_BUDGET = 4500ms;
// How long the DHCP step waits for INFORM replies; a LAN server answers in milliseconds.
constexpr auto DHCP_WAIT = 250ms;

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
// The engine's own limit on its garbage-collected heap, within that headroom.
constexpr std::size_t EVAL_HEAP_MAX_BYTES = 128 * 1024 * 1024;
// A script's name lookups: each one, and all of one evaluation together, in time and in
// number (each costs a round trip between processes besides the lookup).
constexpr auto PAC_LOOKUP_TIMEOUT = 250ms;
constexpr auto PAC_LOOKUP_BUDGET = 500ms;
constexpr int PAC_LOOKUP_MAX_COUNT = 1000;
// Longer answers are refused, not cut: a cut list could name a proxy the script never meant.
constexpr std::size_t PAC_ANSWER_MAX_BYTES = 64 * 1024;
