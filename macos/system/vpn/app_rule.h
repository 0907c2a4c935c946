// A per-application rule of a packet-tunnel configuration: the application's signing identifier and
// its designated requirement.
#pragma once

#include <string>

namespace zelvo::system {

struct AppRule {
    std::string signingIdentifier;
    std::string designatedRequirement;

    bool operator==(const AppRule&) const = default;
};

}  // namespace zelvo::system
