// The wpad names to ask for, bounded by the Public Suffix List.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// http://wpad.<d>/wpad.dat for d = domain and each parent down to its registrable domain,
// most specific first, then for each search-list domain in its order (not devolved); each
// name once. Never for a listed public suffix (an unlisted single label such as "corp" is
// none), nor for a name with an empty label or a byte outside [a-z0-9-_] (after lowering
// ASCII case and dropping one trailing dot).
// domain as the candidates are made of it: ASCII case lowered, one trailing dot dropped;
// none for a name with an empty label or a byte outside [a-z0-9-_].
std::optional<std::string> normalized_domain(std::string_view domain);

std::vector<std::string> wpad_candidates(std::string_view domain,
                                         const std::vector<std::string>& search_list = {});
