// Random identifiers kept for the life of an installation (device id, rollout hash).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zelvo {

// 16 bytes from the system's cryptographic random source as 32 lower-case hexadecimal digits.
// StateError when the random source fails.
std::string randomHexId();

// The digits for given bytes, two per byte, zero-padded ("00", "0a", "ff").
std::string hexIdOf(const std::array<std::uint8_t, 16>& bytes);

}  // namespace zelvo
