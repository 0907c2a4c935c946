// Plans, subscription state, identity label and the self-info of an app snapshot.
#include <gtest/gtest.h>

#include <string>

#include "app/account/snapshot/profile_mapping.h"
#include "app/account/snapshot/subscription_plan.h"

namespace zelvo {
namespace {

// Checks the pure conversions from backend messages: which plans are offered, whether a
// subscription is active, which label identifies the user, and how a self-info is derived from an
// app snapshot. Each conversion takes its whole input as arguments, the time included, so the
// cases are independent and can be reordered. The last two tests care about field presence as much
// as values, because applying a self-info later depends on which traffic fields are present.
constexpr std::int64_t kNow = 1'750'000'000;

// Fills more fields than a plan keeps. The English name and the included bytes disagree with the
// name and the 100 gigabytes, so reading the wrong one would show in the comparison.
usermanager::SubscriptionInfo info(const std::string& id, std::int64_t price, const std::string& mode, bool billable) {
    usermanager::SubscriptionInfo plan;
    plan.set_id(id);
    plan.set_name("Plan " + id);
    plan.set_name_en("Plan EN " + id);
    plan.set_description("About " + id);
    plan.set_price(price);
    plan.set_duration_days(30);
    plan.set_plan_mode(mode);
    plan.set_included_traffic_gb(100);
    plan.set_included_traffic_bytes(1);
    plan.set_max_devices(5);
    plan.set_billable(billable);
    return plan;
}

// Each rejected entry breaks one condition: price 0, another mode, not billable, or a negative
// price. The two left over keep the order in which they were sent.
TEST(SubscriptionPlansTest, OnlyPaidBillable5gPlansAreOfferedInOrder) {
    google::protobuf::RepeatedPtrField<usermanager::SubscriptionInfo> infos;
    *infos.Add() = info("free", 0, "ZELVO_5G", true);
    *infos.Add() = info("standard", 299, "STANDARD", true);
    *infos.Add() = info("month", 499, " zelvo_5g ", true);
    *infos.Add() = info("not-billable", 499, "ZELVO_5G", false);
    *infos.Add() = info("negative", -1, "ZELVO_5G", true);
    *infos.Add() = info("year", 4990, "ZELVO_5G", true);

    const auto plans = subscriptionPlansOf(infos);
    ASSERT_EQ(plans.size(), 2u);
    // Initialised by position, so the values follow the declaration order of SubscriptionPlan's
    // fields. The lower-case, padded mode passes the filter because spaces and case are ignored
    // there.
    const SubscriptionPlan month{"month", "Plan month", "About month", 499, 30, " zelvo_5g ", 100, true};
    EXPECT_EQ(plans[0], month);  // the mode is kept as the server wrote it
    EXPECT_EQ(plans[1].id, "year");
    EXPECT_TRUE(subscriptionPlansOf({}).empty());
}

// The expiry must be strictly later than now: kNow + 1 is active, kNow itself is not. The flag
// alone is enough, even with an expiry of 0.
TEST(ProfileMappingTest, ActiveSubscriptionByFlagOrByAnExpiryStillAhead) {
    struct Case {
        const char* name;
        bool active;
        std::int64_t expiresAt;
        bool expected;
    };
    const Case cases[] = {
        {"flag", true, 0, true},
        {"expiry ahead", false, kNow + 1, true},
        {"expiry now", false, kNow, false},
        {"expiry past", false, kNow - 1, false},
        {"no expiry", false, 0, false},
        {"negative expiry", false, -5, false},
    };
    for (const auto& c : cases) {
        usermanager::GetSelfInfoResponse selfInfo;
        selfInfo.set_subscription_active(c.active);
        selfInfo.set_subscription_expires_at_unix(c.expiresAt);
        // Self-info and profile are different message types with separate functions; running both
        // through one table keeps their rules the same.
        EXPECT_EQ(selfInfoHasActiveSubscription(selfInfo, kNow), c.expected) << c.name;
        usermanager::GetMeResponse profile;
        profile.set_subscription_active(c.active);
        profile.set_subscription_expires_at_unix(c.expiresAt);
        EXPECT_EQ(profileHasActiveSubscription(profile, kNow), c.expected) << c.name;
    }
}

// The login is tried first, then the email. Each is trimmed and passed over if blank or equal to
// the placeholder, and the label is empty when neither is left.
TEST(ProfileMappingTest, IdentityLabelSkipsBlanksAndThePlaceholderAddress) {
    // Upper case on purpose: the placeholder is recognised regardless of case, although a real
    // address keeps its own spelling in the label.
    const std::string placeholderUpper = "NO-EMAIL@ZELVO.INVALID";
    struct Case {
        std::string login;
        std::string email;
        std::string label;
    };
    const Case cases[] = {
        {" alice ", "a@example.com", "alice"},
        {"  ", " Bob@Example.com ", "Bob@Example.com"},
        {"  ", placeholderUpper, ""},
        {std::string(kPlaceholderEmail), "carol@example.com", "carol@example.com"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        usermanager::GetMeResponse profile;
        profile.set_login(c.login);
        profile.set_email(c.email);
        EXPECT_EQ(profileIdentityLabel(profile), c.label) << c.login << " / " << c.email;
    }
}

// Every field that must not be carried over and can be set on the profile is set here, so its
// absence in the result is a decision of the mapping and not a lack of input.
TEST(ProfileMappingTest, SelfInfoFromAppSnapshotTakesTheProfilesSubscriptionAndTraffic) {
    GetClientAppSnapshotResponse snapshot;
    snapshot.set_success(true);
    snapshot.set_message("ok");
    snapshot.set_error_code("none");
    auto* profile = snapshot.mutable_profile();
    profile->set_user_id("user-7");
    profile->set_plan_id("plan-1");
    profile->set_max_devices(3);
    profile->set_subscription_id("sub-1");
    profile->set_subscription_active(true);
    profile->set_subscription_expires_at_unix(kNow + 60);
    profile->set_plan_mode("ZELVO_5G");
    profile->set_traffic_balance_bytes(10);
    profile->set_traffic_used_bytes(20);
    profile->set_traffic_total_bytes(30);
    profile->set_traffic_auto_topup_enabled(true);
    profile->set_quota_limit_exceeded(true);
    profile->set_quota_status("low");
    profile->add_traffic_package_actions()->set_package_id("p");

    const auto selfInfo = selfInfoFromAppSnapshot(snapshot);
    EXPECT_TRUE(selfInfo.success());
    EXPECT_EQ(selfInfo.message(), "ok");
    EXPECT_EQ(selfInfo.error_code(), "none");
    EXPECT_EQ(selfInfo.subscription_id(), "sub-1");
    EXPECT_TRUE(selfInfo.subscription_active());
    EXPECT_EQ(selfInfo.subscription_expires_at_unix(), kNow + 60);
    EXPECT_EQ(selfInfo.plan_mode(), "ZELVO_5G");
    EXPECT_EQ(selfInfo.traffic_balance_bytes(), 10u);
    EXPECT_EQ(selfInfo.traffic_used_bytes(), 20u);
    EXPECT_EQ(selfInfo.traffic_total_bytes(), 30u);
    EXPECT_TRUE(selfInfo.traffic_auto_topup_enabled());
    EXPECT_TRUE(selfInfo.quota_limit_exceeded());
    EXPECT_EQ(selfInfo.quota_status(), "low");
    // Presence is checked, not the value: an unset field and one copied as empty would read the
    // same through the plain getter.
    EXPECT_FALSE(selfInfo.has_user_id());
    EXPECT_FALSE(selfInfo.has_plan_id());
    EXPECT_FALSE(selfInfo.has_max_devices());
    EXPECT_FALSE(selfInfo.has_newsletter_consent());
    // The profile has one package, but the derived self-info gets none.
    EXPECT_EQ(selfInfo.traffic_package_actions_size(), 0);
}

// The fields are written even though there is no profile to read, so they are present with default
// values. A consumer that tests presence sees an answer with a zero balance, not an answer without
// traffic data.
TEST(ProfileMappingTest, SelfInfoFromASnapshotWithoutProfileHasItsTrafficFieldsSetEmpty) {
    GetClientAppSnapshotResponse snapshot;
    snapshot.set_success(true);
    const auto selfInfo = selfInfoFromAppSnapshot(snapshot);
    EXPECT_TRUE(selfInfo.has_plan_mode());
    EXPECT_EQ(selfInfo.plan_mode(), "");
    EXPECT_TRUE(selfInfo.has_traffic_balance_bytes());
    EXPECT_EQ(selfInfo.traffic_balance_bytes(), 0u);
    EXPECT_TRUE(selfInfo.has_subscription_active());
    EXPECT_FALSE(selfInfo.subscription_active());
    // The user id is not among the copied fields, so it stays absent while the traffic fields are
    // present.
    EXPECT_FALSE(selfInfo.has_user_id());
}

}  // namespace
}  // namespace zelvo
