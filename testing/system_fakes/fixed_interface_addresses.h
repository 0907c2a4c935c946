// An interface list set by a test; none stands for a list that cannot be read.
#pragma once

#include <optional>
#include <vector>

#include "macos/system/interfaces/interface_addresses.h"

namespace zelvo::system {

class FixedInterfaceAddresses : public InterfaceAddresses {
public:
    explicit FixedInterfaceAddresses(std::optional<std::vector<InterfaceAddress>> entries = std::vector<InterfaceAddress>{})
        : entries_(std::move(entries)) {}
    void set(std::optional<std::vector<InterfaceAddress>> entries) { entries_ = std::move(entries); }
    std::optional<std::vector<InterfaceAddress>> list() const override {
        ++reads_;
        return entries_;
    }
    // How many times the list was read.
    int reads() const { return reads_; }

private:
    mutable int reads_ = 0;
    std::optional<std::vector<InterfaceAddress>> entries_;
};

}  // namespace zelvo::system
