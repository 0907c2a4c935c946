// The recovery phrase of a phrase account: twelve lower-case words separated by single spaces.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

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

}  // namespace zelvo
