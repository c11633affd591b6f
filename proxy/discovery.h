// One pass of automatic proxy discovery through the platform HTTP service.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/kernel.h"
#include "proxy/proxy_url.h"

struct AutoProxySetting {
  ProxyProtocol protocol;
  char host[PROXY_TEXT_SIZE];
  std::int32_t port;
};

// The outcome of the latest pass that decided one; written only by a pass.
extern AutoProxySetting auto_proxy;

// One pass against the real platform, reported on standard output.
void detect_auto_proxy();

// One pass against the given kernel operations, reported on out.
void run_discovery_pass(const KernelApi& kernel, std::FILE* out);
