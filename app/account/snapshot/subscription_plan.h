// The subscription plans the account may buy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include "app/api/schema/usermanager_billing.pb.h"

namespace zelvo {

struct SubscriptionPlan {
    std::string id;
    std::string name;
    std::string description;
    std::int64_t price = 0;  // whole rubles
    int durationDays = 0;
    std::string planMode;
    std::int64_t includedTrafficGb = 0;
    bool billable = false;

    static SubscriptionPlan fromInfo(const usermanager::SubscriptionInfo& info);
    bool operator==(const SubscriptionPlan&) const = default;
};

// The purchasable plans, in the server's order: paid (price above 0), billable, and of mode "ZELVO_5G"
// however the mode is spaced or cased. Free and standard plans are left out.
std::vector<SubscriptionPlan> subscriptionPlansOf(
    const google::protobuf::RepeatedPtrField<usermanager::SubscriptionInfo>& infos);

}  // namespace zelvo
