/*
 * Runs the plans sheet's button handlers as coroutines that may outlive the sheet. Each long
 * action raises its flag, awaits the opener's action through settle, lowers the flag if this
 * object still exists, and only then lets a failure out.
 */
#include "app/billing/plans/plans_sheet_state.h"

#include "engine/async/outcome.h"

namespace zelvo {

// A null source is replaced by an empty one, so values() can always dereference it.
PlansSheetState::PlansSheetState(PlansSheetSource values, PlansSheetActions actions)
    : values_(values ? std::move(values) : std::make_shared<Observable<PlansSheetValues>>()),
      actions_(std::move(actions)) {}

QCoro::Task<> PlansSheetState::choosePlan(SubscriptionPlan plan) {
    if (selecting_.value()) co_return;
    const auto alive = alive_.token();
    // A copy taken before closing: the sheet, and this state with it, may end before the action returns.
    const auto select = actions_.onSelectPlan;
    // Raised before close(), which runs the opener's code: a choice started from there is already
    // turned away.
    selecting_.set(true);
    close();
    if (!select) {
        if (alive) selecting_.set(false);
        co_return;
    }
    // settle holds a failure as a value, so the flag is lowered before rethrow passes it on.
    auto selecting = settle(select(std::move(plan)));
    const auto outcome = co_await std::move(selecting);
    if (alive) selecting_.set(false);
    outcome.rethrow();
}

QCoro::Task<> PlansSheetState::claimBonus() {
    if (claiming_.value()) co_return;
    const auto alive = alive_.token();
    if (!values().telegramLinked) {
        const auto link = actions_.onLinkTelegram;
        if (!link) co_return;
        auto linking = link();
        co_await std::move(linking);
        co_return;
    }
    const auto claim = actions_.onClaimBonus;
    if (!claim) co_return;
    claiming_.set(true);
    auto claimingTask = settle(claim());
    const auto outcome = co_await std::move(claimingTask);
    // Members are gone here, so only the local outcome may be used.
    if (!alive) {
        outcome.rethrow();
        co_return;
    }
    // The card is hidden before the claim button becomes usable again.
    if (outcome.ok() && outcome.value()) bonusClaimed_.set(true);
    claiming_.set(false);
    outcome.rethrow();
}

void PlansSheetState::openNewsChannel() {
    if (actions_.openNewsChannel) actions_.openNewsChannel();
}

void PlansSheetState::close() {
    if (actions_.onClose) actions_.onClose();
}

}  // namespace zelvo
