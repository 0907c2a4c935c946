// The system's list of interface addresses, with the byte counters of each interface on its
// link-layer entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::system {

struct InterfaceStatistics {
    std::uint64_t inputBytes = 0;
    std::uint64_t outputBytes = 0;
};

struct InterfaceAddress {
    enum class Family { inet, link, other };

    std::string name;
    Family family = Family::other;
    std::string address;  // dotted form for inet entries, empty otherwise
    std::optional<InterfaceStatistics> statistics;  // link entries only
};

class InterfaceAddresses {
public:
    virtual ~InterfaceAddresses() = default;
    // None when the list cannot be read.
    virtual std::optional<std::vector<InterfaceAddress>> list() const = 0;
};

}  // namespace zelvo::system
