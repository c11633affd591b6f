// NetworkManager's objects on the system D-Bus, read through sd-bus of libsystemd, which is
// loaded at run time so that a machine without it still runs every pass.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "service/common/clock.h"
#include "service/common/result.h"
#include "service/dhcp/network_manager.h"

// A connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) whose every read
// ends by until, or why there is none: the library or the bus is missing.
Result<std::unique_ptr<NetworkManagerBus>> open_system_bus(const std::string& library,
                                                           const Deadline& until);
