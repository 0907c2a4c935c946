// The text helpers: Unicode-aware trimming and case folding, splitting and joining.
#include <gtest/gtest.h>

#include "engine/core/text.h"

namespace zelvo {
namespace {

// trim() and trimmed() run over the same table, so they must agree. The cut sequence E2 80 begins
// blanks such as U+2003 (E2 80 83); without its third byte it matches no blank and is kept.
TEST(TextHelpers, TrimRemovesAsciiAndUnicodeBlanksOnly) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n\v\fa\n", "a"},
        {"\u00A0\u2003\u3000a\u202F\u205F\uFEFF", "a"},
        {"\u0085a\u1680", "a"},
        {"\u00A0", ""},
        {"", ""},
        {"\u200Ba\u200B", "\u200Ba\u200B"},  // a zero-width space is no blank
        {"\xE2\x80", "\xE2\x80"},            // a cut sequence stays
        {"Пример ", "Пример"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim(c.text), c.trimmed);
        EXPECT_EQ(trimmed(c.text), c.trimmed);
    }
}

TEST(TextHelpers, SplitKeepsEmptyPiecesAndJoinIsItsInverse) {
    using Views = std::vector<std::string_view>;
    // n separators give n + 1 pieces: the three commas in "a,,b," make four, and an empty text
    // makes one empty piece, not none. Dropping empty pieces would break the round trip through
    // join() below.
    EXPECT_EQ(split("a,,b,", ','), (Views{"a", "", "b", ""}));
    EXPECT_EQ(split("", ','), (Views{""}));
    for (const std::string text : {"a,,b,", "", ",", "abc"}) EXPECT_EQ(join(split(text, ','), ","), text);
    EXPECT_EQ(join(std::vector<std::string>{"", "b"}, ", "), ", b");
    EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
}

// Folded forms are compared with each other, not with a fixed spelling. The Greek word ends in ς,
// a different letter from σ, yet both must fold to the same one, which lowercasing letter by
// letter would not achieve.
TEST(TextHelpers, CaseFolding) {
    EXPECT_EQ(toLowerAscii("ÄrGER.Example"), "Ärger.example");  // ASCII only, other bytes kept
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Example.COM", "example.com", true},
        {"Ärger.example", "ärger.example", true},
        {"Пример.рф", "ПРИМЕР.РФ", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"Ärger", "arger", false},
        {"\xFF" "A", "\xFE" "a", false},  // not UTF-8: different bytes stay different
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.same);
    }
    // The literal is split because a hex escape would otherwise swallow A and B as further digits.
    // The invalid byte is kept and the ASCII letters after it are still folded.
    EXPECT_EQ(foldCase("\xFF" "AB"), "\xFF" "ab");
}

}  // namespace
}  // namespace zelvo
