/*
 * Copies the server's subscription infos into plan values and narrows the list to the ones on
 * sale. The filter reads the raw message, so an info that fails it is never converted.
 */
#include "app/account/snapshot/subscription_plan.h"

#include "engine/core/text.h"

namespace zelvo {

SubscriptionPlan SubscriptionPlan::fromInfo(const usermanager::SubscriptionInfo& info) {
    return SubscriptionPlan{
        .id = info.id(),
        .name = info.name(),
        .description = info.description(),
        .price = info.price(),
        .durationDays = info.duration_days(),
        .planMode = info.plan_mode(),
        .includedTrafficGb = info.included_traffic_gb(),
        .billable = info.billable(),
    };
}

std::vector<SubscriptionPlan> subscriptionPlansOf(
    const google::protobuf::RepeatedPtrField<usermanager::SubscriptionInfo>& infos) {
    std::vector<SubscriptionPlan> plans;
    for (const auto& info : infos) {
        // A mode sent as " zelvo_5g " passes, "STANDARD" does not, and a price of 0 fails even
        // when the info is billable.
        if (info.price() > 0 && trimmedUpper(info.plan_mode()) == "ZELVO_5G" && info.billable()) {
            plans.push_back(SubscriptionPlan::fromInfo(info));
        }
    }
    return plans;
}

}  // namespace zelvo
