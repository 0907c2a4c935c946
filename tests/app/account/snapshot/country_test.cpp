// Country codes, names and flags of the route catalogue, and the numeric route id.
#include <gtest/gtest.h>

#include <string>

#include "app/account/snapshot/country.h"

namespace zelvo {
namespace {

TEST(RouteNumericIdTest, HashesUtf16CodeUnitsKeepingLow31Bits) {
    struct Case {
        std::string text;
        std::int32_t id;
    };
    const Case cases[] = {
        {"abc", 440920331},
        {"route-de-1", 305814032},
        {"DE:ZELVO_5G:", 79015145},
        // Cyrillic: one code unit per letter, not the two bytes of its UTF-8 form (2125754801).
        {"Москва", 1308685586},
        // Outside the basic plane: each half of a surrogate pair is combined on its own.
        {"🇩🇪", 32160220},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(routeNumericId(c.text), c.id) << c.text;
    }
}

TEST(RouteNumericIdTest, ZeroBecomesOneAndTheEmptyTextStaysWithin31Bits) {
    // The 32-bit hash of "qqk42v" is 0x80000000: its low 31 bits are 0.
    EXPECT_EQ(routeNumericId("qqk42v"), 1);
    EXPECT_EQ(routeNumericId(""), 2166136261 & 0x7FFFFFFF);
}

TEST(NormalizeCountryCodeTest, MapsNamesAndCodesInEveryListedSpelling) {
    struct Case {
        std::string input;
        std::string code;
    };
    const Case cases[] = {
        {" united_kingdom ", "GB"},
        {"United Kingdom", "GB"},
        {"great_britain", "GB"},
        {"Britain", "GB"},
        {"uk", "GB"},
        {"gbr", "GB"},
        {"deutschland", "DE"},
        {"Germany", "DE"},
        {"deu", "DE"},
        {"france", "FR"},
        {"fra", "FR"},
        {"russia", "RU"},
        {"rus", "RU"},
        // Russian names, in lower case: upper-casing is not limited to ASCII.
        {"германия", "DE"},
        {"Англия", "GB"},
        {"великобритания", "GB"},
        {"франция", "FR"},
        {"  Россия ", "RU"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeCountryCode(c.input), c.code) << c.input;
    }
}

TEST(NormalizeCountryCodeTest, UnknownTextsKeepTheirFirstTwoCharacters) {
    struct Case {
        std::string input;
        std::string code;
    };
    const Case cases[] = {
        {"usa", "US"},
        {"nl", "NL"},
        {"q1", "Q1"},     // two characters, letters or not
        {"x", "X"},       // one character, upper-cased
        {"испания", "ИС"},  // two characters, not two bytes
        {"united_states", "UN"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeCountryCode(c.input), c.code) << c.input;
    }
}

TEST(CountryTablesTest, FlagsAndNamesOfTheKnownCountriesAndTheFallbacks) {
    EXPECT_EQ(countryFlagEmoji("DE"), "🇩🇪");
    EXPECT_EQ(countryFlagEmoji("GB"), "🇬🇧");
    EXPECT_EQ(countryFlagEmoji("FR"), "🇫🇷");
    EXPECT_EQ(countryFlagEmoji("RU"), "🇷🇺");
    EXPECT_EQ(countryFlagEmoji("de"), "🌍");  // exact lookup
    EXPECT_EQ(countryFlagEmoji("US"), "🌍");

    EXPECT_EQ(countryDisplayName("", "GB"), "United Kingdom");
    EXPECT_EQ(countryDisplayName("Deutschland", "DE"), "Germany");  // the table wins over the fallback
    EXPECT_EQ(countryDisplayName(" Nederland ", "NL"), "Nederland");
    EXPECT_EQ(countryDisplayName("  ", "NL"), "NL");
}

}  // namespace
}  // namespace zelvo
