// The words a recovery phrase is made of: the first 1024 words of the standard English mnemonic word
// list, in that list's order, from "abandon" (0) to "lend" (1023). All are 3 to 8 letters a-z, sorted,
// and no two share their first four letters. Only the words ever leave the client, never their indices.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zelvo {

inline constexpr std::size_t kRecoveryWordCount = 1024;

const std::array<std::string_view, kRecoveryWordCount>& recoveryWordList();

// Whether `word` is one of the list, exactly (no trimming, no lowering).
bool isListedRecoveryWord(std::string_view word);

}  // namespace zelvo
