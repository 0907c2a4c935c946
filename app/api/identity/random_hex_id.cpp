/*
 * Draws random bytes from OpenSSL and spells them as hexadecimal text.
 */
#include "app/api/identity/random_hex_id.h"

#include <openssl/rand.h>

#include "engine/core/errors.h"

namespace zelvo {

std::string hexIdOf(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The high half comes first: 0x0a gives '0', then 'a'.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

std::string randomHexId() {
    std::array<std::uint8_t, 16> bytes{};
    // RAND_bytes gives 1 on success; after anything else the array must not become an id.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw StateError("the system's random source failed");
    return hexIdOf(bytes);
}

}  // namespace zelvo
