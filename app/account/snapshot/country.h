// Countries of the route catalogue and the server list: flag, display name, the code a server's
// country text stands for, and the numeric id of a route.
//
//   normalizeCountryCode(" united_kingdom ") -> "GB"     normalizeCountryCode("Германия") -> "DE"
//   normalizeCountryCode("usa") -> "US"                  countryFlagEmoji("DE") -> "🇩🇪"
//   countryDisplayName("Nederland", "NL") -> "Nederland" routeNumericId("abc") -> 440920331
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

// The flag of DE, GB, FR or RU (exact, case-sensitive code); "🌍" for any other code.
std::string countryFlagEmoji(std::string_view code);

// The English name of DE, GB, FR or RU; otherwise the trimmed fallback name when not empty; otherwise
// the code.
std::string countryDisplayName(std::string_view fallbackName, std::string_view code);

// Trimmed, "_" read as "-", upper-cased, then looked up among the known names and codes (English,
// native and Russian: "DEU", "GREAT BRITAIN", "РОССИЯ", ...). An unknown text of one or two characters
// is returned upper-cased; a longer one gives its first two characters. Blank gives "".
std::string normalizeCountryCode(std::string_view text);

// 32-bit FNV-1a over the UTF-16 code units of the text (each code unit combined whole), kept to its
// low 31 bits; 0 becomes 1. Stable across runs and platforms: it identifies a route in stored data.
std::int32_t routeNumericId(std::string_view text);

}  // namespace zelvo
