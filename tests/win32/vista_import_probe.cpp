// The control of win32.shipped_image: a program that imports a function Windows XP lacks
// (GetTickCount64, Vista on), which the check must catch on any MinGW.
#include <windows.h>

int main() {
  return GetTickCount64() == 0 ? 1 : 0;
}
