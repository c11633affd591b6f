// WPAD candidates from the machine's DNS domain.
#pragma once

#include <string>
#include <vector>

// http://wpad.<d>/wpad.dat for the DNS domain and each parent down to the registrable
// domain, most specific first; never under a public suffix, never a single label.
std::vector<std::string> dns_wpad_urls();
