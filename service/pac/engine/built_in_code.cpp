/*
 * The assembler puts the compiled file's bytes and their count into the module, and
 * engine_built_in_code pairs the two symbols as pointer and length.
 */
#include "service/pac/engine/built_in_code.h"

// The file in this module's read-only data, aligned for the engine, which reads its
// bytecode in place.
__asm__(
    ".pushsection .rodata\n"
    ".balign 16\n"
    ".globl proxyscout_built_in_code\n"
    ".hidden proxyscout_built_in_code\n"
    "proxyscout_built_in_code:\n"
    ".incbin \"" BUILT_IN_CODE_FILE
    "\"\n"
    "proxyscout_built_in_code_end:\n"
    ".balign 8\n"
    ".globl proxyscout_built_in_code_size\n"
    ".hidden proxyscout_built_in_code_size\n"
    "proxyscout_built_in_code_size:\n"
    ".quad proxyscout_built_in_code_end - proxyscout_built_in_code\n"
    ".popsection\n");

extern "C" {
__attribute__((visibility("hidden"))) extern const std::uint8_t proxyscout_built_in_code[];
// The distance between the two labels, taken before the padding of .balign 8: a file of 13 bytes
// gives 13, not 16.
__attribute__((visibility("hidden"))) extern const std::uint64_t proxyscout_built_in_code_size;
}

EngineBuiltInCode engine_built_in_code() {
  return {proxyscout_built_in_code, proxyscout_built_in_code_size};
}
