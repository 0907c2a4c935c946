// The traffic plan read from the self-info and the profile, and the rules that decide whether a new
// plan replaces the one the account store holds.
#include <gtest/gtest.h>

#include <string>

#include "app/account/snapshot/traffic_plan.h"

namespace zelvo {
namespace {

// Builds a package whose fields are fixed except for the id, the names made from it and the
// credited bytes, so a whole converted view can be compared with known values. Price, gift and
// credited gigabytes all differ, which makes a swapped field visible.
usermanager::TrafficPackageAction packageAction(const std::string& id, std::uint64_t creditedBytes) {
    usermanager::TrafficPackageAction action;
    action.set_package_id(id);
    action.set_display_name("Пакет " + id);
    action.set_display_name_en("Package " + id);
    action.set_purchased_gb(10);
    action.set_gift_gb(2);
    action.set_credited_gb(12);
    action.set_credited_bytes(creditedBytes);
    action.set_price_rub(199);
    action.set_active(true);
    action.set_purchase_enabled(true);
    action.set_deep_link("zelvo://buy");
    return action;
}

TEST(TrafficPlanStateTest, FromProfileCopiesEveryFieldAndReadsUnsignedCountsAsSigned) {
    usermanager::GetMeResponse profile;
    profile.set_plan_mode("ZELVO_5G");
    profile.set_included_traffic_gb(50);
    // 50 GB counted in binary units: 50 * 1024^3 = 53687091200. The number does not fit in 32
    // bits, so the check further down also catches a narrowing on the way.
    profile.set_included_traffic_bytes(53687091200);
    profile.set_traffic_balance_bytes(0xFFFFFFFFFFFFFFFFull);  // read as -1
    profile.set_traffic_used_bytes(7);
    profile.set_traffic_total_bytes(9);
    profile.set_traffic_auto_topup_enabled(true);
    profile.set_quota_limit_exceeded(true);
    profile.set_quota_status("low");
    *profile.add_traffic_package_actions() = packageAction("p1", 1000);
    *profile.add_traffic_package_actions() = packageAction("p2", 2000);

    const TrafficPlanState plan = TrafficPlanState::fromProfile(profile);
    EXPECT_EQ(plan.planMode, "ZELVO_5G");
    EXPECT_EQ(plan.includedTrafficGb, 50);
    EXPECT_EQ(plan.includedTrafficBytes, 53687091200);
    // All 64 bits set convert to -1 as a signed number. HasTrafficInfo below treats negative
    // counts as no information, so such a balance alone does not make a plan look filled.
    EXPECT_EQ(plan.trafficBalanceBytes, -1);
    EXPECT_EQ(plan.trafficUsedBytes, 7);
    EXPECT_EQ(plan.trafficTotalBytes, 9);
    EXPECT_TRUE(plan.trafficAutoTopupEnabled);
    EXPECT_TRUE(plan.quotaLimitExceeded);
    EXPECT_EQ(plan.quotaStatus, "low");
    // The view is compared as a whole, so a field copied to the wrong place fails here. Its nine
    // values have no place for the deep link that the action carries.
    const TrafficPackageView expected{"p1", "Пакет p1", "Package p1", 10, 2, 12, 1000, 199, true};
    // This has to stop the test when it fails, because the next two lines index into the list.
    ASSERT_EQ(plan.trafficPackages.size(), 2u);
    EXPECT_EQ(plan.trafficPackages[0], expected);
    EXPECT_EQ(plan.trafficPackages[1].packageId, "p2");
}

// The self-info conversion fills the shared fields and leaves the two included amounts at their
// defaults. A reader must not take that zero for an answer from the backend.
TEST(TrafficPlanStateTest, FromSelfInfoLeavesIncludedTrafficAtZero) {
    usermanager::GetSelfInfoResponse selfInfo;
    selfInfo.set_plan_mode("STANDARD");
    selfInfo.set_traffic_balance_bytes(5);
    selfInfo.set_quota_status("available");
    const TrafficPlanState plan = TrafficPlanState::fromSelfInfo(selfInfo);
    EXPECT_EQ(plan.planMode, "STANDARD");
    EXPECT_EQ(plan.trafficBalanceBytes, 5);
    EXPECT_EQ(plan.quotaStatus, "available");
    EXPECT_EQ(plan.includedTrafficGb, 0);
    EXPECT_EQ(plan.includedTrafficBytes, 0);
    // A message with nothing set converts to exactly the empty plan, so the conversion adds no
    // values of its own that could later pass for news.
    EXPECT_EQ(TrafficPlanState::fromSelfInfo({}), TrafficPlanState::empty());
}

// These two functions ask whether a field was set in the message, not what it holds. That keeps a
// reported zero balance apart from an answer that says nothing about traffic.
TEST(TrafficPlanStateTest, TrafficFieldsCountWhenSetEvenToTheirDefaults) {
    EXPECT_FALSE(selfInfoHasTrafficFields({}));
    EXPECT_FALSE(profileHasTrafficFields({}));

    // Account fields that have nothing to do with traffic must not make the answer count as a
    // traffic report, however many are set.
    usermanager::GetSelfInfoResponse otherFields;
    otherFields.set_subscription_id("sub-1");
    otherFields.set_max_devices(3);
    EXPECT_FALSE(selfInfoHasTrafficFields(otherFields));

    usermanager::GetSelfInfoResponse blankStatus;
    blankStatus.set_quota_status("");
    EXPECT_TRUE(selfInfoHasTrafficFields(blankStatus));

    usermanager::GetSelfInfoResponse zeroBalance;
    zeroBalance.set_traffic_balance_bytes(0);
    EXPECT_TRUE(selfInfoHasTrafficFields(zeroBalance));

    // A repeated field has no set or unset state in protobuf, so the package list counts through
    // having at least one entry.
    usermanager::GetSelfInfoResponse packagesOnly;
    *packagesOnly.add_traffic_package_actions() = packageAction("p", 1);
    EXPECT_TRUE(selfInfoHasTrafficFields(packagesOnly));

    // Included traffic is a traffic field of the profile only.
    usermanager::GetMeResponse includedOnly;
    includedOnly.set_included_traffic_gb(0);
    EXPECT_TRUE(profileHasTrafficFields(includedOnly));
    usermanager::GetMeResponse flagOnly;
    flagOnly.set_traffic_auto_topup_enabled(false);
    EXPECT_TRUE(profileHasTrafficFields(flagOnly));
}

// In contrast to the field checks above, this one judges the values a plan holds: a zero or
// negative count is no information, whether or not it was ever sent.
TEST(TrafficPlanStateTest, HasTrafficInfo) {
    struct Case {
        const char* name;
        TrafficPlanState plan;
        bool expected;
    };
    // Starts from a default plan and applies one change, so a row fails only because of the field
    // it names.
    auto with = [](auto change) {
        TrafficPlanState plan;
        change(plan);
        return plan;
    };
    // The mode is matched without regard to case or outer spaces, so " zelvo_5g " counts while
    // "STANDARD" does not. Included traffic of 10 GB or the status "available" is not enough
    // alone, but a single package is, even one with default fields.
    const Case cases[] = {
        {"empty", TrafficPlanState::empty(), false},
        {"5G mode in any case", with([](auto& p) { p.planMode = " zelvo_5g "; }), true},
        {"standard mode", with([](auto& p) { p.planMode = "STANDARD"; }), false},
        {"balance", with([](auto& p) { p.trafficBalanceBytes = 1; }), true},
        {"used", with([](auto& p) { p.trafficUsedBytes = 1; }), true},
        {"total", with([](auto& p) { p.trafficTotalBytes = 1; }), true},
        {"negative numbers", with([](auto& p) { p.trafficBalanceBytes = p.trafficTotalBytes = -5; }), false},
        {"included traffic alone", with([](auto& p) { p.includedTrafficGb = 10; }), false},
        {"exceeded", with([](auto& p) { p.quotaLimitExceeded = true; }), true},
        {"status alone", with([](auto& p) { p.quotaStatus = "available"; }), false},
        {"packages", with([](auto& p) { p.trafficPackages.push_back({}); }), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plan.hasTrafficInfo(), c.expected) << c.name;
    }
}

// The held plan stays when it has something to lose and the new one brings no news. With both
// plans empty the answer is false, since there is nothing to protect.
TEST(TrafficPlanStateTest, ShouldKeepTrafficPlan) {
    TrafficPlanState withBalance;
    withBalance.trafficBalanceBytes = 100;
    TrafficPlanState withUsedOnly;
    withUsedOnly.trafficUsedBytes = 1;

    struct Case {
        const char* name;
        TrafficPlanState current;
        TrafficPlanState next;
        bool keep;
    };
    auto next = [](auto change) {
        TrafficPlanState plan;
        change(plan);
        return plan;
    };
    // With a held balance of 100, a new balance of 1 replaces it although it is lower, because any
    // positive count is news. A used count of -3 is not, so the 100 stays. The status "exhausted"
    // is news even with all counts at zero, while "unavailable" and "not_billable" are not.
    const Case cases[] = {
        {"empty news over a balance", withBalance, TrafficPlanState::empty(), true},
        {"empty news over used bytes", withUsedOnly, TrafficPlanState::empty(), true},
        {"nothing to keep", TrafficPlanState::empty(), TrafficPlanState::empty(), false},
        {"status unavailable, any case", withBalance, next([](auto& p) { p.quotaStatus = " Unavailable "; }), true},
        {"status not_billable", withBalance, next([](auto& p) { p.quotaStatus = "NOT_BILLABLE"; }), true},
        {"status exhausted is news", withBalance, next([](auto& p) { p.quotaStatus = "exhausted"; }), false},
        {"exceeded is news", withBalance, next([](auto& p) { p.quotaLimitExceeded = true; }), false},
        {"a new balance", withBalance, next([](auto& p) { p.trafficBalanceBytes = 1; }), false},
        {"a new total", withBalance, next([](auto& p) { p.trafficTotalBytes = 1; }), false},
        {"negative numbers are none", withBalance, next([](auto& p) { p.trafficUsedBytes = -3; }), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shouldKeepTrafficPlan(c.current, c.next), c.keep) << c.name;
    }
}

// A known enum value decides the text and the second argument is ignored, which the "x" makes
// visible. The unspecified value passes the second argument through unchanged.
TEST(TrafficPlanStateTest, QuotaStatusText) {
    EXPECT_EQ(quotaStatusText(XRAY_QUOTA_STATUS_AVAILABLE, "x"), "available");
    EXPECT_EQ(quotaStatusText(XRAY_QUOTA_STATUS_LOW, "x"), "low");
    EXPECT_EQ(quotaStatusText(XRAY_QUOTA_STATUS_EXHAUSTED, "x"), "exhausted");
    EXPECT_EQ(quotaStatusText(XRAY_QUOTA_STATUS_NOT_BILLABLE, "x"), "not_billable");
    EXPECT_EQ(quotaStatusText(XRAY_QUOTA_STATUS_UNSPECIFIED, "server words"), "server words");
}

}  // namespace
}  // namespace zelvo
