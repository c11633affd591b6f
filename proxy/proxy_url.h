// Reduction of a proxy list to its first entry, and the split of one entry into its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/proxy_scheme.h"

constexpr std::size_t PROXY_TEXT_SIZE = 256;

struct ProxyUrl {
  ProxyProtocol protocol;
  char user[PROXY_TEXT_SIZE];
  char passwd[PROXY_TEXT_SIZE];
  char host[PROXY_TEXT_SIZE];
  std::int32_t port;
  char path[PROXY_TEXT_SIZE];
};

// Shortens the list in place to the text before its first ";" or blank.
void first_proxy_entry(std::string& list);

// Fills every field of url from the NUL-terminated entry; never fails, never allocates.
void parse_proxy_url(const char* entry, ProxyUrl& url);

// Copies at most size - 1 bytes of src and a NUL; returns the full length of src.
std::size_t copy_bounded(char* dst, const char* src, std::size_t size);
