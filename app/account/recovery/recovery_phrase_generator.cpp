/*
 * Draws each word of a phrase separately from a byte source the caller may supply; a source that
 * throws ends the call with no phrase at all.
 */
#include "app/account/recovery/recovery_phrase_generator.h"

#include <array>

#include <openssl/rand.h>

#include "app/account/recovery/recovery_phrase.h"
#include "app/account/recovery/recovery_word_list.h"
#include "engine/core/errors.h"

namespace zelvo {

static_assert(65536 % kRecoveryWordCount == 0, "a 16-bit draw must map onto the list without bias");

void RecoveryPhraseGenerator::secureRandomBytes(std::span<std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // RAND_bytes answers 1 only on success; after any other answer the buffer must not be turned
    // into words.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw StateError("the secure random source failed");
}

std::string RecoveryPhraseGenerator::generateRecoveryPhrase() const {
    const auto& words = recoveryWordList();
    std::string phrase;
    for (std::size_t n = 0; n < kRecoveryPhraseWords; ++n) {
        std::array<std::uint8_t, 2> bytes{};
        random_(bytes);
        // Bytes 0x04 and 0x01 give r = 1025, and 1025 % 1024 picks index 1, the second word.
        const unsigned r = (unsigned(bytes[0]) << 8) | bytes[1];
        if (n > 0) phrase += ' ';
        phrase += words[r % kRecoveryWordCount];
    }
    return phrase;
}

}  // namespace zelvo
