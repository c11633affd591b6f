// Landlock for a confined child: reading only, and only below the paths it needs.
#pragma once

#include <string>
#include <vector>

#include "service/common/confine.h"

enum class FileSystemLimit { applied, unsupported, failed };

// From now on the calling process makes, writes, removes and executes no file anywhere
// and reads only below readable; where the kernel's Landlock has them, it also binds no
// TCP port, connects over TCP only to name servers (port 53) unless profile connects,
// and signals no process outside itself. no_new_privs must be set. error is set on
// unsupported and failed.
FileSystemLimit limit_file_system(const ChildProfile& profile,
                                  const std::vector<std::string>& readable, int& error);
