// The address a PAC script's myIpAddress() answers.
#pragma once

#include <string>

// IPv4 address of the interface that carries the default route, else of the first up
// non-loopback interface; empty when there is none.
std::string local_ipv4_address();
