// How a name is looked up: a DNS candidate is an absolute name, so a miss is one question
// and not one more per search-list domain; a URL from DHCP or the caller is taken as given.
#pragma once

enum class NameForm { ABSOLUTE, AS_GIVEN };
