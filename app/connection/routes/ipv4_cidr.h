// An IPv4 network as the conflict analysis compares it: strict "a.b.c.d/n" texts only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

struct Ipv4Cidr {
    std::uint32_t network = 0;  // first octet in the highest byte
    int prefixLength = 0;       // 0..32

    // Exactly one "/" with a whole number 0..32 after it, and four dot-separated whole numbers
    // 0..255 before it; none for anything else. The address is kept as written (host bits too).
    static std::optional<Ipv4Cidr> parse(std::string_view text);

    // Either network contains the other: the addresses agree in the leading bits of either prefix.
    bool overlaps(const Ipv4Cidr& other) const;
    // "a.b.c.d/n" as written.
    std::string text() const;

    bool operator==(const Ipv4Cidr&) const = default;
};

}  // namespace zelvo
