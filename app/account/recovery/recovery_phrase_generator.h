// Makes new recovery phrases: twelve words of the list, each drawn on its own from a cryptographically
// secure random source (words may repeat). Nothing else (time, a pseudo-random generator) is used.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zelvo {

class RecoveryPhraseGenerator {
public:
    // Fills the span with random bytes; throws when it cannot.
    using RandomSource = std::function<void(std::span<std::uint8_t>)>;

    // The operating system's secure source (OpenSSL's RAND_bytes).
    static void secureRandomBytes(std::span<std::uint8_t> bytes);

    explicit RecoveryPhraseGenerator(RandomSource random = secureRandomBytes) : random_(std::move(random)) {}

    // A new phrase in normal form. Each word takes two random bytes read as one 16-bit number r and
    // uses r mod 1024; as 65536 is a multiple of 1024 every index is equally likely.
    std::string generateRecoveryPhrase() const;

private:
    RandomSource random_;
};

}  // namespace zelvo
