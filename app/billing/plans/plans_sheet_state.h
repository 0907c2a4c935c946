// The plans sheet's state: what its opener shows in it (the values, which the opener may change while
// the sheet is open) and the three handlers behind its buttons.
//
// The sheet holds no billing logic: a chosen plan, a bonus claim and the Telegram linking go to the
// opener's actions. Its own three flags start false with each sheet:
//   selecting     a plan choice runs: every plan button is disabled and says "Processing..."
//   claiming      a bonus claim runs: the claim button is disabled and turns
//   bonusClaimed  a claim in this sheet succeeded: the bonus card is gone for the life of the sheet
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/snapshot/subscription_plan.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"

namespace zelvo {

// What the opener shows; it may publish new values while the sheet is open (fresh plans, the bonus
// status, the Telegram link).
struct PlansSheetValues {
    std::vector<SubscriptionPlan> plans;  // shown in this order
    bool loading = false;                 // only looked at while `plans` is empty
    bool telegramLinked = false;          // the bonus can be claimed without linking Telegram first
    bool rewardClaimed = false;           // the account already received the bonus

    bool operator==(const PlansSheetValues&) const = default;
};

// The opener's actions. An empty action does nothing (a claim then gives false).
struct PlansSheetActions {
    std::function<void()> onClose;
    // True when the bonus is now granted or was already issued.
    std::function<QCoro::Task<bool>()> onClaimBonus;
    std::function<QCoro::Task<>()> onLinkTelegram;
    std::function<QCoro::Task<>(SubscriptionPlan plan)> onSelectPlan;
    // Opens the news channel in an external application; its outcome is ignored.
    std::function<void()> openNewsChannel;
};

// The opener's values, shared with the sheet so that they outlive whichever of the two goes first.
using PlansSheetSource = std::shared_ptr<Observable<PlansSheetValues>>;

class PlansSheetState {
public:
    PlansSheetState(PlansSheetSource values, PlansSheetActions actions);
    PlansSheetState(const PlansSheetState&) = delete;
    PlansSheetState& operator=(const PlansSheetState&) = delete;

    const PlansSheetValues& values() const { return values_->value(); }
    ObservableView<PlansSheetValues> valuesView() const { return values_->view(); }
    ObservableView<bool> selecting() const { return selecting_.view(); }
    ObservableView<bool> claiming() const { return claiming_.view(); }
    ObservableView<bool> bonusClaimed() const { return bonusClaimed_.view(); }
    // The bonus card is shown: no claim succeeded here and the opener does not say it was received.
    bool bonusShown() const { return !bonusClaimed_.value() && !values().rewardClaimed; }

    // Once at a time: closes the sheet first, then hands the plan to the opener; a failure of the
    // opener's action reaches the caller.
    QCoro::Task<> choosePlan(SubscriptionPlan plan);
    // Once at a time: without Telegram linked only the linking runs; otherwise the claim, and a true
    // answer hides the bonus card. A failure of the opener's action reaches the caller.
    QCoro::Task<> claimBonus();
    void openNewsChannel();
    void close();

private:
    PlansSheetSource values_;
    PlansSheetActions actions_;
    Observable<bool> selecting_{false};
    Observable<bool> claiming_{false};
    Observable<bool> bonusClaimed_{false};
    AliveGuard alive_;
};

}  // namespace zelvo
