// The recovery phrase of a phrase account: twelve lower-case words separated by single spaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

inline constexpr std::size_t kRecoveryPhraseWords = 12;

// The normalised form of any text: lowered, every maximal run of the letters a to z in order (any
// other character only separates runs), the last twelve runs kept, joined by single spaces. The result
// may be empty or hold fewer than twelve words; membership in the word list is not tested.
//
//   normalizeRecoveryPhrase(" 1. Abandon, 2. ABILITY\n")  -> "abandon ability"
//   normalizeRecoveryPhrase("able-about7above")           -> "able about above"
//
// Lowering follows Unicode: besides A to Z, the Kelvin sign lowers to "k" and the capital I with a dot
// to "i" (followed by a combining dot, which separates); every other letter outside a-z separates.
// Bytes that are not UTF-8 separate too.
std::string normalizeRecoveryPhrase(std::string_view text);

// Trimmed and lowered (ASCII), one of the 1024 words.
bool isRecoveryWord(std::string_view text);

// Exactly twelve pieces between runs of white space, each a recovery word (letter case aside).
bool isValidRecoveryPhrase(std::string_view text);

// The display and clipboard form: the normalised words two to a line, numbered from 1, two spaces
// between the pair, lines joined by a line feed. Twelve words give six lines:
//
//   1. abandon  2. ability
//   3. able  4. about ...
//
// A text without words gives "1. " (which is not empty: callers that must not show or copy an empty
// phrase test the phrase itself).
std::string formatRecoveryPhraseNumbered(std::string_view text);

}  // namespace zelvo
