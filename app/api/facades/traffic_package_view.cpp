/*
 * Copies one package action of the account snapshot field by field into the plain view struct.
 */
#include "app/api/facades/traffic_package_view.h"

namespace zelvo {

TrafficPackageView TrafficPackageView::fromAction(const usermanager::TrafficPackageAction& action) {
    // The cast keeps the bits: counts below 2^63 stay as they are, a larger one would come out
    // negative.
    const auto asSigned = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
    return TrafficPackageView{
        .packageId = action.package_id(),
        .displayName = action.display_name(),
        .displayNameEn = action.display_name_en(),
        .purchasedGb = asSigned(action.purchased_gb()),
        .giftGb = asSigned(action.gift_gb()),
        .creditedGb = asSigned(action.credited_gb()),
        .creditedBytes = asSigned(action.credited_bytes()),
        .priceRub = action.price_rub(),
        .purchaseEnabled = action.purchase_enabled(),
    };
}

}  // namespace zelvo
