// DNS devolution for WPAD, bounded by the Public Suffix List.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// http://wpad.<d>/wpad.dat for d = domain and each parent down to its registrable domain,
// most specific first. Nothing for a public suffix, a single label, an empty label or a
// byte outside [a-z0-9-_] (after lowering ASCII case and dropping one trailing dot).
std::vector<std::string> wpad_candidates(std::string_view domain);
