// Counts the descriptors this process holds open, to show that repeated work gives every one back.
#pragma once

#include <filesystem>

namespace zelvo::testing {

// The entries of /proc/self/fd (the listing's own descriptor included, the same in every count).
inline int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace zelvo::testing
