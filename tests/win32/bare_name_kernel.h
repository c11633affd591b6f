// Kernel operations that load a library by bare name, as a program without the
// system-directory rule would.
#pragma once

#include "platform/kernel.h"

const KernelApi& bare_name_kernel();
