// Run by the build: the engine's self-hosted code compiled by the engine the service will
// run, so that the evaluation child need not compile it in every query. Usage: OUTPUT.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "service/pac/engine/pac_engine.h"

namespace {

const char* output = nullptr;

bool save(EngineBuiltInCode code) {
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  output = argv[1];
  const bool saved = PacEngine::compile_built_in_code(save);
  if (!saved)
    std::fprintf(stderr, "%s: the engine could not compile its self-hosted code\n", argv[0]);
  // The engine is left as it is: shutting it down would only spend time.
  std::fflush(stderr);
  _exit(saved ? 0 : 1);
}
