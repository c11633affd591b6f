/*
 * Finds the loaded library that holds JS_NewContext and reads the build ID from its note segments
 * in memory. engine_build_id gets the library's load address from the dynamic linker, visit picks
 * the loaded object with that address, and read_build_id walks its notes until one fills
 * Search::hex, which stays empty when none is found.
 */
#include "service/pac/engine/engine_build_id.h"

#include <dlfcn.h>
#include <elf.h>
#include <jsapi.h>
#include <link.h>

#include <cstdio>
#include <cstring>

namespace {

struct Search {
  ElfW(Addr) base;
  std::string hex;
};

// The note's descriptor follows its name, each padded to 4 bytes.
void read_build_id(const unsigned char* notes, std::size_t size, std::string& hex) {
  std::size_t at = 0;
  while (hex.empty() && at + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + at, sizeof header);
    const std::size_t name_at = at + sizeof header;
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: a 5-byte name takes 8
    // bytes.
    const std::size_t desc_at = name_at + ((header.n_namesz + 3) & ~std::size_t{3});
    const std::size_t next = desc_at + ((header.n_descsz + 3) & ~std::size_t{3});
    // A note that would run past the segment ends the walk before its name or descriptor is read.
    if (next > size)
      return;
    // The length 4 counts the terminating NUL, which memcmp compares too.
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
        std::memcmp(notes + name_at, "GNU", 4) == 0) {
      for (std::size_t i = 0; i < header.n_descsz; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", notes[desc_at + i]);
        hex += byte;
      }
    }
    at = next;
  }
}

int visit(dl_phdr_info* info, std::size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  if (info->dlpi_addr != search.base)
    return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && search.hex.empty(); ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_NOTE)
      read_build_id(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                    segment.p_memsz, search.hex);
  }
  // Nonzero ends dl_iterate_phdr: the library was found, with or without an ID.
  return 1;
}

}  // namespace

std::optional<std::string> engine_build_id() {
  Dl_info library;
  link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<const void*>(&JS_NewContext), &library,
               reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map)
    return std::nullopt;
  Search search{map->l_addr, {}};
  dl_iterate_phdr(visit, &search);
  if (search.hex.empty())
    return std::nullopt;
  return "proxyscout-" + search.hex;
}
