#include <cstdio>
#include <iostream>

#include "platform/library_search.h"
#include "proxy/discovery.h"

int main(int, char**, char**) {
  restrict_library_search();
  for (;;) {
    detect_auto_proxy();
    std::cin.clear();
    // The C stream under std::cin keeps its own end-of-file mark; without clearing it an
    // end of input typed at a console would release every later wait at once.
    std::clearerr(stdin);
    std::cin.get();
  }
}
