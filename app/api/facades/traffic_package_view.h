// A traffic package as the account offers it (built from the account snapshot's package actions). Byte
// and gigabyte counts of the server are unsigned 64-bit numbers; they are read as signed ones.
#pragma once

#include <cstdint>
#include <string>

#include "app/api/schema/usermanager_account.pb.h"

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

    static TrafficPackageView fromAction(const usermanager::TrafficPackageAction& action);
    bool operator==(const TrafficPackageView&) const = default;
};

}  // namespace zelvo
