// WPAD candidates from the machine's DNS domain.
#pragma once

#include <string>
#include <vector>

// http://wpad.<d>/wpad.dat for the DNS domain and each parent down to the registrable
// domain, most specific first, then for each further domain of the resolver's search
// list; never for a listed public suffix.
std::vector<std::string> dns_wpad_urls();
