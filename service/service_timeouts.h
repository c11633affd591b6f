// Every time limit of the service, in one place; the README lists them.
#pragma once

#include <chrono>
#include <cstddef>

using namespace std::chrono_literals;

// One query ends within this, whatever the network does.
constexpr auto QUERY_BUDGET = 4500ms;
// How long the DHCP step waits for INFORM replies; a LAN server answers in milliseconds.
constexpr auto DHCP_WAIT = 250ms;
