// The IPv4 blocks of the countries offered for direct routing.
#pragma once

#include <string>
#include <vector>

namespace zelvo {

// The blocks of the given country codes, always in the order ru, ir, cn; other codes add nothing.
// Codes match exactly (case-sensitive).
std::vector<std::string> countryBypassCidrs(const std::vector<std::string>& countries);

}  // namespace zelvo
