/*
 * Reads strict "a.b.c.d/n" texts into numbers and tests two networks for overlap. Unlike the
 * lenient reader in ipv4_route, parse takes plain decimal digits only. It keeps host bits, so
 * overlaps has to mask both addresses before comparing them.
 */
#include "app/connection/routes/ipv4_cidr.h"

#include <charconv>

#include "app/connection/routes/ipv4_route.h"

namespace zelvo {
namespace {

// A whole number of digits only (no sign, no blanks) not above `max`.
std::optional<std::uint32_t> wholeNumber(std::string_view text, std::uint32_t max) {
    // Three digits at most keep the value under 1000, so the sum below cannot overflow; "08" reads
    // as 8, while "0008" is refused.
    if (text.empty() || text.size() > 3) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

bool agreeInLeadingBits(std::uint32_t a, std::uint32_t b, int bits) {
    if (bits <= 0) return true;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. For 8 bits the mask is
    // ~0x00FFFFFF, that is 0xFF000000.
    const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    return (a & mask) == (b & mask);
}

}  // namespace

std::optional<Ipv4Cidr> Ipv4Cidr::parse(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    const auto prefix = wholeNumber(text.substr(slash + 1), 32);
    if (!prefix) return std::nullopt;
    std::string_view address = text.substr(0, slash);
    std::uint32_t network = 0;
    for (int part = 0; part < 4; ++part) {
        const auto dot = address.find('.');
        const bool last = part == 3;
        // The first three parts need a dot after them and the last must have none, so "1.2.3" and
        // "1.2.3.4.5" both fail here.
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const auto octet = wholeNumber(last ? address : address.substr(0, dot), 255);
        if (!octet) return std::nullopt;
        network = (network << 8) | *octet;
        if (!last) address.remove_prefix(dot + 1);
    }
    return Ipv4Cidr{network, static_cast<int>(*prefix)};
}

bool Ipv4Cidr::overlaps(const Ipv4Cidr& other) const {
    return agreeInLeadingBits(network, other.network, prefixLength) ||
           agreeInLeadingBits(network, other.network, other.prefixLength);
}

std::string Ipv4Cidr::text() const { return formatIpv4Address(network) + "/" + std::to_string(prefixLength); }

}  // namespace zelvo
