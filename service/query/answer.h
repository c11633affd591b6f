// A PAC answer turned into the service's proxy list.
#pragma once

#include <string>
#include <string_view>

// "PROXY a:1; SOCKS b:2; DIRECT" -> "a:1;socks://b:2". PROXY and HTTP give "h:p", HTTPS
// "https://h:p", SOCKS, SOCKS4 and SOCKS5 "socks://h:p"; DIRECT, unknown keywords and
// entries without an address are dropped. Keywords are case-blind; any white space.
std::string proxy_list_from_pac_answer(std::string_view answer);
