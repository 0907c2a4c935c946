// The loaders of single account values: auto-renewal, the traffic auto top-up, the device seats, the
// channel bonus and the referral information.
#include "app/account/store/account_store.h"

#include "engine/async/outcome.h"

namespace zelvo {

namespace {

// The answer of `call` when it arrived for the account still signed in and says `success`.
template <class Answer>
QCoro::Task<std::optional<Answer>> fetchForGeneration(const AccountStore& store, QCoro::Task<Answer> call,
                                                      AliveGuard::Token alive) {
    // Read before the wait, so that it stands for the account the call was made for.
    const std::uint64_t generation = store.generation();
    auto answer = co_await settle(std::move(call));
    // The order matters: store is a reference and may be used only while alive holds, and value()
    // is read only after ok(). A failed call, a refusal and a change of account all look the same
    // to the loaders, an empty result and no exception.
    if (!alive || store.generation() != generation || !answer.ok() || !answer.value().success())
        co_return std::nullopt;
    co_return answer.value();
}

}  // namespace

QCoro::Task<std::optional<bool>> AccountStore::loadChannelRewardStatus() {
    const auto alive = alive_.token();
    auto fetching = fetchForGeneration(*this, subscriptionsRepository_.getChannelSubscriptionRewardStatus(), alive);
    const auto answer = co_await std::move(fetching);
    if (!alive) co_return std::nullopt;
    // Without a usable answer the last known value stays and is returned below, so the result is
    // empty only if the store is gone or no value was ever set.
    if (answer) channelRewardClaimed_.set(answer->claimed());
    const std::optional<bool> claimed = channelRewardClaimed_.value();
    co_return claimed;
}

QCoro::Task<std::optional<usermanager::GetReferralInfoResponse>> AccountStore::loadReferralInfo() {
    const auto alive = alive_.token();
    auto fetching = fetchForGeneration(*this, subscriptionsRepository_.getReferralInfo(), alive);
    const auto answer = co_await std::move(fetching);
    if (!alive) co_return std::nullopt;
    // Falls back like loadChannelRewardStatus: the caller may receive referral information from an
    // earlier load.
    if (answer) referralInfo_.set(*answer);
    const auto info = referralInfo_.value();
    co_return info;
}

QCoro::Task<std::optional<usermanager::GetAutoRenewStatusResponse>> AccountStore::loadAutoRenewStatus() {
    const auto alive = alive_.token();
    auto fetching = fetchForGeneration(*this, subscriptionsRepository_.getAutoRenewStatus(), alive);
    const auto answer = co_await std::move(fetching);
    // No fallback here: an empty result tells the caller that this load failed, while both members
    // keep their earlier values.
    if (!alive || !answer) co_return std::nullopt;
    autoRenew_.set(answer->auto_renew());
    cardBound_.set(answer->card_bound());
    co_return answer;
}

QCoro::Task<std::optional<usermanager::GetTrafficAutoTopUpStatusResponse>> AccountStore::loadTrafficAutoTopUpStatus() {
    const auto alive = alive_.token();
    auto fetching = fetchForGeneration(*this, trafficSettingsRepository_.getTrafficAutoTopUpStatus(), alive);
    const auto answer = co_await std::move(fetching);
    if (!alive || !answer) co_return std::nullopt;
    TrafficPlanChanges changes;
    changes.trafficAutoTopupEnabled = answer->traffic_auto_topup_enabled();
    // The plan is read after the wait, so changes made to it meanwhile are kept and only the auto
    // top-up flag is replaced.
    trafficPlan_.set(trafficPlan_.value().copyWith(changes));
    co_return answer;
}

QCoro::Task<std::optional<usermanager::DeviceLimitState>> AccountStore::loadDevices() {
    const auto alive = alive_.token();
    auto fetching = fetchForGeneration(*this, subscriptionsRepository_.listAccountDevices(), alive);
    const auto answer = co_await std::move(fetching);
    if (!alive) co_return std::nullopt;
    // A successful answer may lack the device state. The known state then stays and is what the
    // caller gets.
    if (answer && answer->has_device_limit_state()) deviceLimitState_.set(answer->device_limit_state());
    const auto state = deviceLimitState_.value();
    co_return state;
}

}  // namespace zelvo
