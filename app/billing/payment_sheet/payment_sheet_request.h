// What a payment sheet is opened for, and what its opener hands in. Every opener fills the fields it
// knows and leaves the rest empty:
//
//   home screen, a chosen plan:  plan, telegramLinked, onLinkTelegram, onPayPlanFromBalance
//   profile, top-up or plan:     plan (none for a top-up), telegramLinked, onLinkTelegram,
//                                onPayPlanFromBalance
//   profile, traffic package:    trafficPackage, telegramLinked, onLinkTelegram, onPayFromBalance
//   devices, an extra seat:      telegramLinked, onLinkTelegram, onPayFromBalance, fixedAmount (the
//                                seat price), purpose "extra_device_seat", showCardMethod false
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/snapshot/subscription_plan.h"
#include "app/api/facades/traffic_package_view.h"

namespace zelvo {

inline constexpr const char* kExtraDeviceSeatPurpose = "extra_device_seat";

struct PaymentSheetRequest {
    std::optional<SubscriptionPlan> plan;               // the plan being paid
    std::optional<TrafficPackageView> trafficPackage;  // the traffic package being paid (its own price)
    bool telegramLinked = false;                       // as the opener knows it
    std::function<void()> onLinkTelegram;              // empty: the sheet cannot start linking
    // Pays `plan` from the balance; true when paid. The opener reports any other outcome itself.
    std::function<QCoro::Task<bool>(SubscriptionPlan plan)> onPayPlanFromBalance;
    // Pays the seat or the package from the balance; true when paid. A failure's text is shown.
    std::function<QCoro::Task<bool>()> onPayFromBalance;
    std::optional<std::string> fixedAmount;  // an amount the user cannot change
    std::string purpose;                     // empty, or kExtraDeviceSeatPurpose
    bool showCardMethod = true;              // whether the bank card is offered
};

// How a sheet ended: through its own controls (close, "Close", "Done"), or dismissed from outside
// (Escape, a click beside it, its window going away).
enum class PaymentSheetOutcome { closed, dismissed };

}  // namespace zelvo
