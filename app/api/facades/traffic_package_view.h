// A traffic package as the account offers it (built from the account snapshot's package actions).
#pragma once

#include <cstdint>
#include <string>

namespace zelvo {

struct TrafficPackageView {
    std::string packageId;
    std::string displayName;
    std::string displayNameEn;
    std::int64_t purchasedGb = 0;
    std::int64_t giftGb = 0;
    std::int64_t creditedGb = 0;
    std::int64_t creditedBytes = 0;
    std::int64_t priceRub = 0;  // whole rubles
    bool purchaseEnabled = false;
};

}  // namespace zelvo
