// The interface-address list of this machine (getifaddrs). Byte counters are the kernel's 64-bit
// ones, read from the interface's statistics folder, so they do not wrap at 4 GiB; only when that
// folder cannot be read are the 32-bit counters of the address list used.
#pragma once

#include <string>

#include "macos/system/interfaces/interface_addresses.h"

namespace zelvo::system {

class LinuxInterfaceAddresses : public InterfaceAddresses {
public:
    explicit LinuxInterfaceAddresses(std::string statisticsRoot = "/sys/class/net") : statisticsRoot_(std::move(statisticsRoot)) {}
    std::optional<std::vector<InterfaceAddress>> list() const override;

private:
    std::string statisticsRoot_;
};

}  // namespace zelvo::system
