#include "app/account/recovery/recovery_phrase.h"

#include <cstdint>
#include <deque>

#include "app/account/recovery/recovery_word_list.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// The a-z letter a code point lowers to, or 0 when it lowers to anything else.
char lowerAsciiLetterOf(char32_t c) {
    if (c >= U'a' && c <= U'z') return static_cast<char>(c);
    if (c >= U'A' && c <= U'Z') return static_cast<char>(c - U'A' + U'a');
    if (c == U'\u212A') return 'k';  // KELVIN SIGN
    if (c == U'\u0130') return 'i';  // LATIN CAPITAL LETTER I WITH DOT ABOVE: "i" and a combining dot
    return 0;
}

// The code point at `text[i]` and its length in bytes; an invalid sequence is one byte of U+FFFD.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (length == 0 || b0 > 0xF4 || i + length > text.size()) return {U'\uFFFD', 1};
    char32_t c = b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<std::uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return {U'\uFFFD', 1};
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms would smuggle ASCII letters past the decoder.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF) return {U'\uFFFD', 1};
    return {c, length};
}

}  // namespace

std::string normalizeRecoveryPhrase(std::string_view text) {
    std::deque<std::string> runs;
    std::string run;
    const auto endRun = [&] {
        if (run.empty()) return;
        runs.push_back(std::move(run));
        run.clear();
        if (runs.size() > kRecoveryPhraseWords) runs.pop_front();
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = codePointAt(text, i);
        i += length;
        if (const char letter = lowerAsciiLetterOf(c)) {
            run.push_back(letter);
            if (c == U'\u0130') endRun();  // its lower-case form goes on with a combining dot
        } else {
            endRun();
        }
    }
    endRun();
    std::string phrase;
    for (const auto& word : runs) {
        if (!phrase.empty()) phrase.push_back(' ');
        phrase += word;
    }
    return phrase;
}

bool isRecoveryWord(std::string_view text) { return isListedRecoveryWord(toLowerAscii(trim(text))); }

bool isValidRecoveryPhrase(std::string_view text) {
    // White space here is what a person types between words: blanks, tabs and line breaks.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isSpace(text[end])) ++end;
        if (++count > kRecoveryPhraseWords || !isRecoveryWord(text.substr(i, end - i))) return false;
        i = end;
    }
    return count == kRecoveryPhraseWords;
}

std::string formatRecoveryPhraseNumbered(std::string_view text) {
    const std::string phrase = normalizeRecoveryPhrase(text);
    std::vector<std::string_view> words;
    if (!phrase.empty()) words = split(phrase, ' ');
    std::string out;
    // One line per pair; an empty phrase still gives the first line's number.
    for (std::size_t i = 0; i == 0 || i < words.size(); i += 2) {
        if (i > 0) out += '\n';
        out += std::to_string(i + 1) + ". ";
        if (i < words.size()) out += words[i];
        if (i + 1 < words.size()) out += "  " + std::to_string(i + 2) + ". " + std::string(words[i + 1]);
    }
    return out;
}

}  // namespace zelvo
