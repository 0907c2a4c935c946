/*
 * Reads countries from two fixed tables and hashes route keys into numeric ids.
 * normalizeCountryCode turns free text into a code through the alias table; the flag and name
 * lookups match that code exactly, so text from outside has to be normalized first.
 */
#include "app/account/snapshot/country.h"

#include <QString>

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/text.h"

namespace zelvo {
namespace {

struct Country {
    std::string_view code;
    std::string_view flag;
    std::string_view name;
};

constexpr std::array<Country, 4> kCountries{{
    {"DE", "🇩🇪", "Germany"},
    {"GB", "🇬🇧", "United Kingdom"},
    {"FR", "🇫🇷", "France"},
    {"RU", "🇷🇺", "Russia"},
}};

// Upper-cased names and codes, with "_" already read as "-".
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kAliases{{
    {"DE", "DE"},
    {"DEU", "DE"},
    {"GERMANY", "DE"},
    {"DEUTSCHLAND", "DE"},
    {"ГЕРМАНИЯ", "DE"},
    {"GB", "GB"},
    {"GBR", "GB"},
    {"UK", "GB"},
    {"UNITED-KINGDOM", "GB"},
    {"UNITED KINGDOM", "GB"},
    {"GREAT-BRITAIN", "GB"},
    {"GREAT BRITAIN", "GB"},
    {"BRITAIN", "GB"},
    {"АНГЛИЯ", "GB"},
    {"ВЕЛИКОБРИТАНИЯ", "GB"},
    {"FR", "FR"},
    {"FRA", "FR"},
    {"FRANCE", "FR"},
    {"ФРАНЦИЯ", "FR"},
    {"RU", "RU"},
    {"RUS", "RU"},
    {"RUSSIA", "RU"},
    {"РОССИЯ", "RU"},
}};

// The pointer refers to the constant table, so it stays valid for the whole run; null means an
// unknown code.
const Country* countryOf(std::string_view code) {
    const auto it = std::find_if(kCountries.begin(), kCountries.end(), [&](const Country& c) { return c.code == code; });
    return it == kCountries.end() ? nullptr : &*it;
}

}  // namespace

std::string countryFlagEmoji(std::string_view code) {
    const Country* country = countryOf(code);
    return std::string(country ? country->flag : "🌍");
}

std::string countryDisplayName(std::string_view fallbackName, std::string_view code) {
    if (const Country* country = countryOf(code)) return std::string(country->name);
    const std::string_view fallback = trim(fallbackName);
    return std::string(fallback.empty() ? code : fallback);
}

std::string normalizeCountryCode(std::string_view text) {
    std::string cleaned = trimmed(text);
    // Working byte by byte cannot damage a Cyrillic name, since every byte of a multi-byte UTF-8
    // character is above the ASCII range.
    std::replace(cleaned.begin(), cleaned.end(), '_', '-');
    if (cleaned.empty()) return {};
    const std::string upper = upperCased(cleaned);
    // The match is exact against upper-cased text, so a new alias must be written in upper case
    // and with "-" for "_".
    const auto alias = std::find_if(kAliases.begin(), kAliases.end(), [&](const auto& a) { return a.first == upper; });
    if (alias != kAliases.end()) return std::string(alias->second);
    // Counted in characters (code points), so that a cut never splits one.
    const std::u32string characters = QString::fromStdString(upper).toStdU32String();
    if (characters.size() <= 2) return upper;
    // Reached only without an alias: "usa" becomes "USA", which is not in the table, and is cut to
    // "US".
    return QString::fromStdU32String(characters.substr(0, 2)).toStdString();
}

std::int32_t routeNumericId(std::string_view text) {
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::uint32_t hash = 2166136261u;
    for (const QChar unit : utf16) {
        // The XOR must come before the multiplication, which wraps modulo 2^32 by the rules of
        // unsigned arithmetic. Changing the order or a constant would change every stored id.
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the cast from giving a negative id.
    hash &= 0x7FFFFFFFu;
    return static_cast<std::int32_t>(hash == 0 ? 1 : hash);
}

}  // namespace zelvo
