// Prints the Windows version the system reports to this program, "major.minor".
#include <windows.h>

#include <cstdio>

int main() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info))
    return 1;
  std::printf("%lu.%lu\n", info.dwMajorVersion, info.dwMinorVersion);
}
