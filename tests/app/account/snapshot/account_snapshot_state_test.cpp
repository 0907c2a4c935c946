// Backend answers applied onto the account data: the app snapshot step by step, the self-info with
// and without its profile, the traffic-plan merge, a route quota and a bought traffic package.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/account/snapshot/account_snapshot_state.h"
#include "app/account/snapshot/profile_mapping.h"

namespace zelvo {
namespace {

// Builds backend messages in memory, applies them to an AccountSnapshotState and compares the
// resulting fields, with no network or storage involved. The snapshot tests start from one full
// message and clear parts of it, so a changed outcome can be traced to the part that was removed.
// An app snapshot takes two inputs, the message itself and the self-info derived from it, while
// the later tests call the self-info, merge, quota and purchase steps directly. Time is passed in
// as a constant, so expiry results do not depend on the machine's clock. Where a test applies
// several answers to one state, each step relies on what the previous one left there.
constexpr std::int64_t kNow = 1'750'000'000;

// Sets the id alone. Plans are compared as a whole, so the other fields must come out at their
// defaults for a match.
TrafficPackageView packageView(const std::string& id) {
    TrafficPackageView view;
    view.packageId = id;
    return view;
}

// Mode and billable flag already qualify, which leaves the price to decide whether the plan is
// offered: 0 is dropped, 499 is kept.
usermanager::SubscriptionInfo paidPlan(const std::string& id, std::int64_t price) {
    usermanager::SubscriptionInfo info;
    info.set_id(id);
    info.set_price(price);
    info.set_plan_mode("ZELVO_5G");
    info.set_billable(true);
    return info;
}

// The values are chosen to differ from those in fullSnapshot(): auto-renew and card are false here
// and true there, the device limit is 2 against 5, the balance 1000 against 400. An assertion can
// therefore tell which source won. The spaces around the subscription id and login check trimming.
usermanager::GetMeResponse fullProfile() {
    usermanager::GetMeResponse profile;
    profile.set_success(true);
    profile.set_user_id("user-7");
    profile.set_subscription_id(" sub-1 ");
    profile.set_subscription_expires_at_unix(kNow + 3600);
    profile.set_auto_renew(false);
    profile.set_card_bound(false);
    profile.set_login(" alice ");
    profile.mutable_device_limit_state()->set_effective_limit(2);
    profile.set_plan_mode("ZELVO_5G");
    profile.set_included_traffic_gb(50);
    profile.set_traffic_balance_bytes(1000);
    profile.set_traffic_used_bytes(10);
    profile.set_traffic_total_bytes(2000);
    profile.set_quota_status("available");
    profile.add_traffic_package_actions()->set_package_id("p1");
    return profile;
}

// A snapshot that exercises every step: its own renewal, card and device-limit fields, a channel
// reward, plans, two routes (one without a country) and a quota.
GetClientAppSnapshotResponse fullSnapshot() {
    GetClientAppSnapshotResponse snapshot;
    snapshot.set_success(true);
    *snapshot.mutable_profile() = fullProfile();
    // Opposite to the profile's false, as is the card flag below; equal values would not show
    // which of the two was read.
    snapshot.set_auto_renew(true);
    snapshot.set_card_bound(true);
    snapshot.mutable_account_device_limit_state()->set_effective_limit(5);
    snapshot.set_channel_reward_status_available(true);
    snapshot.set_channel_reward_claimed(true);
    *snapshot.add_subscriptions() = paidPlan("free", 0);
    *snapshot.add_subscriptions() = paidPlan("month", 499);
    auto* route = snapshot.add_routes();
    route->set_connectable(true);
    route->mutable_route()->set_route_id("route-de-1");
    route->mutable_route()->set_country_code("DE");
    // Has a route id but no country, and the country is what decides: the catalogue leaves this
    // route out.
    snapshot.add_routes()->mutable_route()->set_route_id("no-country");
    // All three numbers differ from the profile's 1000, 10 and 2000, so a leftover from the
    // earlier traffic step would be noticed.
    auto* quota = snapshot.mutable_quota();
    quota->set_status(XRAY_QUOTA_STATUS_LOW);
    quota->set_balance_bytes(400);
    quota->set_used_bytes(600);
    quota->set_total_bytes(1000);
    quota->set_traffic_auto_topup_enabled(true);
    quota->set_quota_limit_exceeded(false);
    // Not used: the snapshot's own package list and top-up flag.
    snapshot.set_traffic_auto_topup_enabled(false);
    // If this list were read, "ignored" would turn up beside or instead of "p1" in the plan
    // comparison.
    snapshot.add_traffic_packages()->set_package_id("ignored");
    return snapshot;
}

// Derives the self-info from the same snapshot that is applied, so the two arguments cannot
// disagree. Tests must finish editing the snapshot before calling this.
AccountApplyResult applySnapshot(AccountSnapshotState& state, const GetClientAppSnapshotResponse& snapshot) {
    return state.applyClientAppSnapshot(snapshot, selfInfoFromAppSnapshot(snapshot), kNow);
}

TEST(ApplyClientAppSnapshotTest, AppliesEveryPartOfAFullSnapshot) {
    AccountSnapshotState state;
    // The status matters for the offered plans: with this one they are copied to subscriptions,
    // with authorized they are not.
    state.status = AuthGateStatus::noSubscription;
    // Must differ from the profile's login, because identityToSave is filled only when the label
    // changes.
    state.identityLabel = "old label";
    const GetClientAppSnapshotResponse snapshot = fullSnapshot();

    const AccountApplyResult result = applySnapshot(state, snapshot);

    // Neither message sets the active flag; the expiry one hour after kNow is enough to count as
    // active.
    EXPECT_EQ(result.refresh, (SelfInfoRefreshResult{.applied = true, .hasActiveSubscription = true}));
    EXPECT_EQ(result.analyticsUserId, "user-7");
    EXPECT_EQ(result.identityToSave, "alice");
    ASSERT_TRUE(state.profile.has_value());
    // Protobuf messages have no operator==, so the bytes are compared. The profile is stored as
    // received: its own id is still " sub-1 ", while the separate subscriptionId field holds the
    // trimmed text.
    EXPECT_EQ(state.profile->SerializeAsString(), snapshot.profile().SerializeAsString());
    EXPECT_EQ(state.subscriptionId, "sub-1");
    EXPECT_EQ(state.subscriptionExpiresAtUnix, kNow + 3600);
    // The snapshot's own fields win over the profile's.
    EXPECT_EQ(state.autoRenew, true);
    EXPECT_EQ(state.cardBound, true);
    ASSERT_TRUE(state.deviceLimitState.has_value());
    EXPECT_EQ(state.deviceLimitState->effective_limit(), 5);
    EXPECT_EQ(state.identityLabel, "alice");
    EXPECT_EQ(state.channelRewardClaimed, true);
    // Two plans were sent; "free" is dropped for its price of 0.
    ASSERT_EQ(state.latestSubscriptions.size(), 1u);
    EXPECT_EQ(state.latestSubscriptions[0].id, "month");
    EXPECT_EQ(state.subscriptions, state.latestSubscriptions);
    ASSERT_EQ(state.serverCatalogue.size(), 1u);
    EXPECT_EQ(state.serverCatalogue[0]["route_id"], "route-de-1");

    // The quota is applied after the profile's traffic: its numbers, flags and status win, while the
    // profile's mode, included traffic and packages stay.
    TrafficPlanState expected;
    // Mode, included gigabytes and package come from the profile, the rest from the quota. The
    // comparison covers the whole plan, so a field added to TrafficPlanState and its equality is
    // checked here too.
    expected.planMode = "ZELVO_5G";
    expected.includedTrafficGb = 50;
    expected.trafficBalanceBytes = 400;
    expected.trafficUsedBytes = 600;
    expected.trafficTotalBytes = 1000;
    expected.trafficAutoTopupEnabled = true;
    expected.quotaLimitExceeded = false;
    expected.quotaStatus = "low";
    expected.trafficPackages = {packageView("p1")};
    EXPECT_EQ(state.trafficPlan, expected);
}

// Same snapshot as above with only the status changed. The plans are still remembered in
// latestSubscriptions, but the list offered to the user stays empty.
TEST(ApplyClientAppSnapshotTest, PlansAreOfferedOnlyWhileNotAuthorized) {
    AccountSnapshotState state;
    state.status = AuthGateStatus::authorized;
    applySnapshot(state, fullSnapshot());
    ASSERT_EQ(state.latestSubscriptions.size(), 1u);
    EXPECT_TRUE(state.subscriptions.empty());
}

// Covers three different reactions to an absent part: the flags and device limit fall back to the
// profile, the plans and reward keep their stored value, and the route catalogue is emptied.
TEST(ApplyClientAppSnapshotTest, AbsentSnapshotFieldsFallBackToTheProfileOrLeaveTheStoreAlone) {
    AccountSnapshotState state;
    state.channelRewardClaimed = false;
    state.identityLabel = "alice";
    SubscriptionPlan kept;
    kept.id = "kept";
    state.latestSubscriptions = {kept};
    state.serverCatalogue = {ServerMap::object()};
    // Neither the snapshot's 5 nor the profile's 2, so a stored limit that was wrongly kept would
    // be recognised.
    state.deviceLimitState.emplace().set_effective_limit(9);

    GetClientAppSnapshotResponse snapshot = fullSnapshot();
    snapshot.clear_auto_renew();
    snapshot.clear_card_bound();
    snapshot.clear_account_device_limit_state();
    // Only the availability flag is cleared; the snapshot still says the reward is claimed. The
    // stored false must survive, which shows that the claimed flag counts only when the status is
    // available.
    snapshot.set_channel_reward_status_available(false);
    snapshot.clear_subscriptions();
    snapshot.clear_routes();
    snapshot.clear_quota();
    // Turned to true so that the expected autoRenew can come only from the profile; the state
    // starts without a value.
    snapshot.mutable_profile()->set_auto_renew(true);

    const AccountApplyResult result = applySnapshot(state, snapshot);

    EXPECT_EQ(state.autoRenew, true);
    EXPECT_EQ(state.cardBound, false);
    EXPECT_EQ(state.deviceLimitState->effective_limit(), 2);  // the profile's
    EXPECT_EQ(state.channelRewardClaimed, false);
    ASSERT_EQ(state.latestSubscriptions.size(), 1u);
    EXPECT_EQ(state.latestSubscriptions[0].id, "kept");
    EXPECT_TRUE(state.serverCatalogue.empty());  // an empty route list clears the catalogue
    EXPECT_EQ(state.trafficPlan.trafficBalanceBytes, 1000);  // no quota: the profile's numbers
    EXPECT_EQ(state.trafficPlan.quotaStatus, "available");
    // The trimmed login equals the label set at the start, so there is nothing new to save.
    EXPECT_FALSE(result.identityToSave.has_value());  // the label did not change

    // Neither the snapshot nor its profile has a device limit: the stored one stays.
    snapshot.mutable_profile()->clear_device_limit_state();
    // Runs on the state left by the first call, where the limit 9 has already become 2. With no
    // source left in the message, that 2 has to remain.
    applySnapshot(state, snapshot);
    EXPECT_EQ(state.deviceLimitState->effective_limit(), 2);
}

// The profile step is skipped, yet the self-info step still runs and clears the subscription.
// Reward, plans and routes do not depend on a profile and are applied as usual.
TEST(ApplyClientAppSnapshotTest, WithoutAProfileOnlyTheSelfInfoPartsAndTheLaterStepsApply) {
    AccountSnapshotState state;
    state.profile = fullProfile();
    state.subscriptionId = "old-sub";
    state.subscriptionExpiresAtUnix = kNow + 10;
    state.autoRenew = false;
    state.trafficPlan.trafficBalanceBytes = 77;

    GetClientAppSnapshotResponse snapshot = fullSnapshot();
    snapshot.clear_profile();
    // The quota would otherwise set the balance to 400 and hide whether the 77 survived the
    // self-info step.
    snapshot.clear_quota();

    const AccountApplyResult result = applySnapshot(state, snapshot);

    EXPECT_EQ(result.refresh, (SelfInfoRefreshResult{.applied = true, .hasActiveSubscription = false}));
    EXPECT_FALSE(result.analyticsUserId.has_value());
    // Without a profile the derived self-info has a blank id and an expiry of 0. Both mean "none"
    // and erase the stored values instead of keeping them.
    EXPECT_FALSE(state.subscriptionId.has_value());
    EXPECT_FALSE(state.subscriptionExpiresAtUnix.has_value());
    EXPECT_EQ(state.profile->user_id(), "user-7");  // not touched
    EXPECT_EQ(state.autoRenew, false);              // the snapshot's own value needs a profile
    // The snapshot does carry a limit of 5, but like its renewal and card flags it is read only
    // together with a profile.
    EXPECT_EQ(state.deviceLimitState, std::nullopt);
    EXPECT_EQ(state.trafficPlan.trafficBalanceBytes, 77);  // an empty plan does not wipe a balance
    EXPECT_EQ(state.channelRewardClaimed, true);
    EXPECT_EQ(state.latestSubscriptions.size(), 1u);
    EXPECT_EQ(state.serverCatalogue.size(), 1u);
}

// Fields are resolved one by one: a blank id and an expiry of 0 count as gaps and are taken from
// the self-info, while user id, renewal and label come from the profile.
TEST(ApplySelfInfoTest, AFetchedProfileIsAppliedWithTheSelfInfoFillingItsGaps) {
    usermanager::GetSelfInfoResponse selfInfo;
    selfInfo.set_subscription_id("self-sub");
    selfInfo.set_subscription_expires_at_unix(kNow + 50);
    selfInfo.set_traffic_balance_bytes(300);

    usermanager::GetMeResponse profile;
    profile.set_success(true);
    profile.set_user_id("user-8");
    profile.set_subscription_id("  ");
    profile.set_subscription_expires_at_unix(0);
    profile.set_auto_renew(true);
    profile.set_email("Dana@Example.com");

    AccountSnapshotState state;
    state.deviceLimitState.emplace().set_effective_limit(4);
    const AccountApplyResult result = state.applySelfInfo(selfInfo, &profile, kNow);

    // Active through the self-info's expiry of kNow + 50, since the profile's own is 0 and no
    // active flag is set.
    EXPECT_EQ(result.refresh, (SelfInfoRefreshResult{.applied = true, .hasActiveSubscription = true}));
    EXPECT_EQ(result.analyticsUserId, "user-8");
    // There is no login, so the label falls back to the email, with its letter case kept.
    EXPECT_EQ(result.identityToSave, "Dana@Example.com");
    EXPECT_EQ(state.subscriptionId, "self-sub");
    EXPECT_EQ(state.subscriptionExpiresAtUnix, kNow + 50);
    EXPECT_EQ(state.autoRenew, true);
    EXPECT_EQ(state.cardBound, false);
    EXPECT_EQ(state.deviceLimitState->effective_limit(), 4);  // the profile has none
    // The profile has no traffic field, so the self-info's plan is taken.
    EXPECT_EQ(state.trafficPlan.trafficBalanceBytes, 300);
}

// A profile that was not fetched and one marked unsuccessful must give the same result. The
// refused one is otherwise complete, so any use of its data would show up as "sub-1", "user-7" or
// a stored profile.
TEST(ApplySelfInfoTest, WithoutAUsableProfileTheSelfInfoAloneIsApplied) {
    usermanager::GetSelfInfoResponse selfInfo;
    selfInfo.set_subscription_id(" self-sub ");
    // A negative expiry is treated as no expiry. The subscription still counts as active because
    // of the flag below.
    selfInfo.set_subscription_expires_at_unix(-1);
    selfInfo.set_subscription_active(true);
    selfInfo.set_plan_mode("ZELVO_5G");

    usermanager::GetMeResponse refused = fullProfile();
    refused.set_success(false);

    // The casts give both list elements one pointer type; with a bare nullptr the element type
    // could not be deduced. Each pass starts from a fresh state, so the first cannot influence the
    // second.
    for (const usermanager::GetMeResponse* fetched : {static_cast<const usermanager::GetMeResponse*>(nullptr),
                                                      static_cast<const usermanager::GetMeResponse*>(&refused)}) {
        AccountSnapshotState state;
        const AccountApplyResult result = state.applySelfInfo(selfInfo, fetched, kNow);
        EXPECT_EQ(result.refresh, (SelfInfoRefreshResult{.applied = true, .hasActiveSubscription = true}));
        EXPECT_FALSE(result.analyticsUserId.has_value());
        EXPECT_FALSE(result.identityToSave.has_value());
        EXPECT_FALSE(state.profile.has_value());
        EXPECT_EQ(state.subscriptionId, "self-sub");
        EXPECT_FALSE(state.subscriptionExpiresAtUnix.has_value());
        EXPECT_EQ(state.trafficPlan.planMode, "ZELVO_5G");
        EXPECT_FALSE(state.autoRenew.has_value());
    }
}

// Three merges run on one state. With no balance in the answer, the current balance and status
// stay, an existing mode is kept, the top-up flag always follows the answer, and packages are
// replaced only by a non-empty list.
TEST(MergeTrafficPlanTest, AnEmptyAnswerKeepsAKnownBalanceButTakesTopUpAndPackages) {
    AccountSnapshotState state;
    state.trafficPlan.trafficBalanceBytes = 100;
    state.trafficPlan.quotaStatus = "low";
    state.trafficPlan.trafficPackages = {packageView("old")};

    TrafficPlanState next;
    next.planMode = "ZELVO_5G";
    next.trafficAutoTopupEnabled = true;
    state.mergeTrafficPlan(next, true);
    EXPECT_EQ(state.trafficPlan.trafficBalanceBytes, 100);
    EXPECT_EQ(state.trafficPlan.quotaStatus, "low");
    EXPECT_EQ(state.trafficPlan.planMode, "ZELVO_5G");  // the current had none
    EXPECT_TRUE(state.trafficPlan.trafficAutoTopupEnabled);
    EXPECT_EQ(state.trafficPlan.trafficPackages, std::vector{packageView("old")});

    next.planMode = "STANDARD";
    next.trafficAutoTopupEnabled = false;
    next.trafficPackages = {packageView("new")};
    state.mergeTrafficPlan(next, true);
    EXPECT_EQ(state.trafficPlan.planMode, "ZELVO_5G");  // the current's mode stays
    EXPECT_FALSE(state.trafficPlan.trafficAutoTopupEnabled);
    EXPECT_EQ(state.trafficPlan.trafficPackages, std::vector{packageView("new")});

    // A positive balance is news and replaces the plan whole.
    TrafficPlanState fresh;
    fresh.trafficBalanceBytes = 5;
    // A balance of 5 is below the known 100 but still replaces it: being positive is the test, not
    // being larger. Mode, status and packages fall back to the defaults in fresh rather than being
    // merged.
    state.mergeTrafficPlan(fresh, true);
    EXPECT_EQ(state.trafficPlan, fresh);
}

// The outcome depends on two things: whether the message has a traffic field present, and whether
// the current plan has something to show.
TEST(MergeTrafficPlanTest, AnAnswerWithoutTrafficFieldsLeavesAPlanWithSomethingToShow) {
    AccountSnapshotState state;
    state.trafficPlan.planMode = "ZELVO_5G";
    state.applySelfInfoTrafficPlan({});
    EXPECT_EQ(state.trafficPlan.planMode, "ZELVO_5G");

    // The same answer with one field present is applied.
    usermanager::GetSelfInfoResponse withStatus;
    // Setting the field marks it as present whatever its text, and presence is what is checked.
    // The ZELVO_5G plan from the step above has no balance to protect, so it is reset.
    withStatus.set_quota_status("");
    state.applySelfInfoTrafficPlan(withStatus);
    EXPECT_EQ(state.trafficPlan, TrafficPlanState::empty());

    // Nothing to show: any answer replaces the plan.
    state.trafficPlan.planMode = "STANDARD";
    // A STANDARD mode with no balance does not count as something to show, whereas ZELVO_5G did in
    // the first step. The same field-less message therefore resets the plan here.
    state.applySelfInfoTrafficPlan({});
    EXPECT_EQ(state.trafficPlan, TrafficPlanState::empty());
}

// Unlike the merge, a quota is authoritative for its numbers: a balance of 0 overwrites 999
// instead of being read as "no news". Included gigabytes and packages are not part of a quota and
// stay.
TEST(ApplyTrafficQuotaTest, NumbersReplaceTheCurrentAndAnUnknownStatusKeepsItsText) {
    AccountSnapshotState state;
    state.trafficPlan.includedTrafficGb = 50;
    state.trafficPlan.trafficBalanceBytes = 999;
    state.trafficPlan.trafficUsedBytes = 999;
    state.trafficPlan.quotaStatus = "exhausted";
    state.trafficPlan.quotaLimitExceeded = true;
    state.trafficPlan.trafficPackages = {packageView("p")};

    XrayTrafficQuotaState quota;
    quota.set_status(XRAY_QUOTA_STATUS_UNSPECIFIED);
    quota.set_balance_bytes(0);
    quota.set_used_bytes(20);
    quota.set_total_bytes(20);
    // Has no counterpart in the expected plan, so it must leave no trace.
    quota.set_warning_threshold_bytes(5);
    state.applyTrafficQuota(quota);

    TrafficPlanState expected;
    // The state began without a mode and the quota fills in this one. The second step below shows
    // that an existing mode, GAMING, is not overwritten.
    expected.planMode = "ZELVO_5G";
    expected.includedTrafficGb = 50;
    expected.trafficUsedBytes = 20;
    expected.trafficTotalBytes = 20;
    expected.quotaStatus = "exhausted";
    expected.trafficPackages = {packageView("p")};
    EXPECT_EQ(state.trafficPlan, expected);

    state.trafficPlan.planMode = "GAMING";
    // A status that has a text of its own replaces "exhausted", which the unspecified one had left
    // in place.
    quota.set_status(XRAY_QUOTA_STATUS_NOT_BILLABLE);
    state.applyTrafficQuota(quota);
    EXPECT_EQ(state.trafficPlan.planMode, "GAMING");
    EXPECT_EQ(state.trafficPlan.quotaStatus, "not_billable");
}

// Each case starts from balance 10, total 20 and status "exhausted". The credit is the package's
// if positive, otherwise the fallback. It raises the total in either case, and the balance too
// unless the answer states one.
TEST(ApplyPurchasedTrafficPackageTest, CreditsTheBoughtBytes) {
    struct Case {
        const char* name;
        // Optional so that a field left unset can be told apart from one sent as 0; for the
        // balance the two give different results.
        std::optional<std::uint64_t> packageCredited;
        std::optional<std::uint64_t> answerBalance;
        std::int64_t fallback;
        std::int64_t balance;
        std::int64_t total;
        std::string status;
    };
    // Worked through for credit 7 and answer balance 100: the total becomes 20 + 7 = 27, while the
    // balance is 100 and not 10 + 7 = 17. With an answer balance of 0 the total is again 27, but
    // the balance is 0 and the status is not lifted.
    const Case cases[] = {
        {"fallback credit", std::nullopt, std::nullopt, 5, 15, 25, "available"},
        // The balance left is positive, so the quota reads as available.
        {"nothing credited", std::nullopt, std::nullopt, 0, 10, 20, "available"},
        {"the package's credit wins", 7, std::nullopt, 5, 17, 27, "available"},
        {"a package crediting 0 falls back", 0, std::nullopt, 5, 15, 25, "available"},
        {"the answer's balance wins", 7, 100, 5, 100, 27, "available"},
        {"an answer's balance of 0 keeps the status", 7, 0, 5, 0, 27, "exhausted"},
        // A negative credit is nonsense; it never lowers the balance or the total.
        {"negative fallback", std::nullopt, std::nullopt, -4, 10, 20, "available"},
    };
    for (const auto& c : cases) {
        AccountSnapshotState state;
        state.trafficPlan.trafficBalanceBytes = 10;
        state.trafficPlan.trafficTotalBytes = 20;
        state.trafficPlan.trafficUsedBytes = 3;
        state.trafficPlan.quotaStatus = "exhausted";
        state.trafficPlan.quotaLimitExceeded = true;

        PurchaseTrafficPackageWithBalanceResponse response;
        response.set_success(true);
        // The mutable accessor creates the package, so it is called only for cases that have one.
        if (c.packageCredited) response.mutable_package()->set_credited_bytes(*c.packageCredited);
        if (c.answerBalance) response.set_traffic_balance_bytes(*c.answerBalance);
        state.applyPurchasedTrafficPackage(response, c.fallback);

        EXPECT_EQ(state.trafficPlan.trafficBalanceBytes, c.balance) << c.name;
        EXPECT_EQ(state.trafficPlan.trafficTotalBytes, c.total) << c.name;
        EXPECT_EQ(state.trafficPlan.quotaStatus, c.status) << c.name;
        EXPECT_FALSE(state.trafficPlan.quotaLimitExceeded) << c.name;
        EXPECT_EQ(state.trafficPlan.trafficUsedBytes, 3) << c.name;
        // The mode was never set above; a purchase fills it in, as a quota does.
        EXPECT_EQ(state.trafficPlan.planMode, "ZELVO_5G") << c.name;
    }
}

// Room is left for 1 more byte in the balance and 2 in the total, and the credit is 5. Plain
// signed addition would overflow, which is undefined behaviour in C++, so both sums have to stop
// at the maximum.
TEST(ApplyPurchasedTrafficPackageTest, CreditingAHugeCountSaturatesInsteadOfWrappingAround) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    AccountSnapshotState state;
    state.trafficPlan.trafficBalanceBytes = kMax - 1;
    state.trafficPlan.trafficTotalBytes = kMax - 2;
    PurchaseTrafficPackageWithBalanceResponse response;
    response.mutable_package()->set_credited_bytes(5);
    state.applyPurchasedTrafficPackage(response, 0);
    EXPECT_EQ(state.trafficPlan.trafficBalanceBytes, kMax);
    EXPECT_EQ(state.trafficPlan.trafficTotalBytes, kMax);
    EXPECT_EQ(state.trafficPlan.quotaStatus, "available");
}

}  // namespace
}  // namespace zelvo
