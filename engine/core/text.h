// Small text helpers for UTF-8 std::string texts, so that trimming, joining and case-insensitive
// comparison behave the same everywhere.
//
//   trim("\u00A0 example.org \n")             -> "example.org"
//   join(std::vector<std::string>{"a", "b"}, ", ") -> "a, b"
//   foldCase("Ärger.EXAMPLE") == foldCase("ärger.example")
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Removes surrounding white space, the Unicode blanks included (U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and the byte-order mark U+FEFF).
std::string_view trim(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trim(text)); }

// The pieces of `text` between each `separator`; empty pieces are kept.
std::vector<std::string_view> split(std::string_view text, char separator);

// The parts with `separator` between each two, empty parts included.
template <class Range>
std::string join(const Range& parts, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& part : parts) {
        if (!first) out += separator;
        out += std::string_view(part);
        first = false;
    }
    return out;
}

// ASCII letters lowered, every other byte unchanged: for protocol words, schemes, host names and
// interface names, which are ASCII by definition.
std::string toLowerAscii(std::string_view text);

// The Unicode case folding of the text, for comparing texts a person typed without regard to letter
// case ("Ärger" and "ärger", "Пример" and "пример" fold alike). A text that is not valid UTF-8 has
// only its ASCII letters folded and its other bytes kept, so two different such texts never fold to
// the same key.
std::string foldCase(std::string_view text);

// Unicode upper-casing ("германия" becomes "ГЕРМАНИЯ"); bytes that are not valid UTF-8 come out as
// U+FFFD.
std::string upperCased(std::string_view text);

// The text trimmed and upper-cased: how mode words and country names from the server are compared.
std::string trimmedUpper(std::string_view text);

}  // namespace zelvo
