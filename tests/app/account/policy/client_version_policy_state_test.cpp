// The policy state as a value: the mode of each decision, freshness against the time-to-live, the
// disabled-capability set, the refusal texts, and the capability table against what the client sends.
#include <gtest/gtest.h>

#include <vector>

#include "app/api/identity/client_capabilities.h"
#include "app/account/policy/client_version_policy_state.h"
#include "app/account/policy/client_version_refusal.h"
#include "app/api/identity/client_identity.h"
#include "engine/async/virtual_clock.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Mode = ClientVersionPolicyMode;
using Policy = usermanager::GetClientVersionPolicyResponse;

// Everything but the decision stays unset, so the time-to-live is the default unless a test sets
// it.
Policy policyWith(usermanager::ClientVersionPolicyDecision decision) {
    Policy policy;
    policy.set_decision(decision);
    return policy;
}

TEST(ClientVersionPolicyStateTest, EachDecisionGivesItsMode) {
    struct Case {
        // A plain integer lets the table tell an unset field from an explicit 0; both must read as
        // supported.
        std::optional<int> decision;  // none: the field is not set
        Mode mode;
        const char* text;
    };
    const std::vector<Case> cases = {
        {std::nullopt, Mode::supported, "ClientVersionPolicyMode.supported"},
        {0, Mode::supported, "ClientVersionPolicyMode.supported"},
        {1, Mode::supported, "ClientVersionPolicyMode.supported"},
        {2, Mode::softUpdate, "ClientVersionPolicyMode.softUpdate"},
        {3, Mode::updateRequired, "ClientVersionPolicyMode.updateRequired"},
        {4, Mode::blocked, "ClientVersionPolicyMode.blocked"},
    };
    for (const auto& c : cases) {
        Policy policy;
        if (c.decision) policy.set_decision(static_cast<usermanager::ClientVersionPolicyDecision>(*c.decision));
        EXPECT_EQ(policyModeFromDecision(policy), c.mode) << c.decision.value_or(-1);
        EXPECT_EQ(toString(c.mode), c.text);
    }
    // A decision number this build does not know arrives as an unknown field and reads as unset.
    Policy future;
    // Puts the value 9 on the wire as field 4 without going through the typed setter, which is
    // meant for the enum's known values.
    future.mutable_unknown_fields()->AddVarint(4, 9);
    Policy parsed;
    // The message is written out and read back so that the parser decides where the value lands,
    // as it would with a real reply.
    ASSERT_TRUE(parsed.ParseFromString(future.SerializeAsString()));
    EXPECT_EQ(policyModeFromDecision(parsed), Mode::supported);
    EXPECT_EQ(toString(Mode::unknown), "ClientVersionPolicyMode.unknown");
}

TEST(ClientVersionPolicyStateTest, FreshForTheTimeToLiveOnTheMonotonicClock) {
    struct Case {
        std::optional<std::uint32_t> ttlSeconds;
        std::chrono::seconds ttl;
    };
    // An explicit 0 is treated like a missing value and gives the default six hours, not an answer
    // that expires at once.
    for (const auto& c : std::vector<Case>{{std::nullopt, 21600s}, {0, 21600s}, {1, 1s}, {30, 30s}}) {
        // A new clock for each row, so the ages do not add up from one to the next.
        VirtualClock clock;
        Policy policy = policyWith(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
        if (c.ttlSeconds) policy.set_cache_ttl_seconds(*c.ttlSeconds);
        const auto state = ClientVersionPolicyState::checked(Mode::supported, policy, clock);
        EXPECT_EQ(state.cacheTtl(), c.ttl);
        EXPECT_EQ(state.checkedAt(), clock.now());
        EXPECT_TRUE(state.isFresh(clock));
        // One millisecond inside the limit: for the 30 s row the state is still fresh at 29.999 s
        // and stale at 30 s.
        clock.advance(c.ttl - 1ms);
        EXPECT_TRUE(state.isFresh(clock)) << c.ttl.count();
        clock.advance(1ms);  // exactly the time-to-live: no longer fresh
        EXPECT_FALSE(state.isFresh(clock)) << c.ttl.count();
    }

    // Without a check time nothing is fresh, however young; the initial state is unknown.
    VirtualClock clock;
    // The state kept when a check fails before any answer: it has a mode but no policy and no
    // check time.
    const auto afterFailure = ClientVersionPolicyState::unchecked(Mode::supported);
    EXPECT_FALSE(afterFailure.isFresh(clock));
    // The default time-to-live is reported even without a policy, so it is the missing check time
    // that keeps this state from being fresh.
    EXPECT_EQ(afterFailure.cacheTtl(), 21600s);
    EXPECT_EQ(afterFailure.checkedAt(), std::nullopt);
    EXPECT_EQ(ClientVersionPolicyState().mode(), Mode::unknown);
    EXPECT_FALSE(ClientVersionPolicyState().isFresh(clock));
}

TEST(ClientVersionPolicyStateTest, DisabledCapabilitiesAreTrimmedAndLowerCased) {
    VirtualClock clock;
    Policy policy = policyWith(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
    // Two real names among blank entries, with mixed case, spaces and a tab, to show that the
    // entries are cleaned as well as the name asked about.
    for (const char* entry : {"  PROMO_Code_V1 \t", "", "   ", "payment_v1"}) policy.add_features_disabled(entry);
    const auto state = ClientVersionPolicyState::checked(Mode::supported, policy, clock);

    EXPECT_TRUE(state.isFeatureDisabled("promo_code_v1"));
    EXPECT_TRUE(state.isFeatureDisabled(" Promo_Code_V1 "));
    EXPECT_TRUE(state.isFeatureDisabled("PAYMENT_V1"));
    EXPECT_FALSE(state.isFeatureDisabled("vpn_connection_v1"));
    // Empty entries never disable the empty (or blank) name.
    EXPECT_FALSE(state.isFeatureDisabled(""));
    EXPECT_FALSE(state.isFeatureDisabled("   "));
    // Names are compared whole, so a prefix of a disabled name is not disabled.
    EXPECT_FALSE(state.isFeatureDisabled("promo"));
    // Without a policy there is no list, so nothing counts as disabled.
    EXPECT_FALSE(ClientVersionPolicyState::unchecked(Mode::supported).isFeatureDisabled("promo_code_v1"));
}

TEST(ClientVersionPolicyStateTest, DisplayTextsAndRefusalMessages) {
    VirtualClock clock;
    struct Case {
        Mode mode;
        const char* body;
        const char* display;
    };
    // A body that is not blank after trimming wins in every mode, even supported. Otherwise the
    // text follows the mode, and supported and unknown have none. The body " \n" trims to nothing
    // and so falls back to the update-required sentence.
    const std::vector<Case> cases = {
        {Mode::softUpdate, "", "Update Zelvo VPN to get the latest improvements."},
        {Mode::updateRequired, " \n", "This version is no longer supported. Update Zelvo VPN to continue."},
        {Mode::blocked, "", "This Zelvo VPN build has been disabled. Install the current version."},
        {Mode::supported, "", ""},
        {Mode::unknown, "", ""},
        {Mode::blocked, "  Server says no.  ", "Server says no."},
        {Mode::supported, " Heads up ", "Heads up"},
    };
    for (const auto& c : cases) {
        Policy policy;
        policy.set_body(c.body);
        EXPECT_EQ(ClientVersionPolicyState::checked(c.mode, policy, clock).displayMessage(), c.display)
            << toString(c.mode) << " / " << c.body;
    }
    // The fallback depends on the mode alone, so it works without a policy too.
    EXPECT_EQ(ClientVersionPolicyState::unchecked(Mode::blocked).displayMessage(),
              "This Zelvo VPN build has been disabled. Install the current version.");

    // The addresses and texts are trimmed, and empty without a policy.
    Policy policy;
    policy.set_update_url("  https://updates.example/zelvo \n");
    policy.set_support_url(" https://help.example ");
    policy.set_title(" New version ");
    const auto state = ClientVersionPolicyState::checked(Mode::softUpdate, policy, clock);
    EXPECT_EQ(state.updateUrl(), "https://updates.example/zelvo");
    EXPECT_EQ(state.supportUrl(), "https://help.example");
    EXPECT_EQ(state.title(), "New version");
    EXPECT_EQ(state.body(), "");
    const ClientVersionPolicyState none;
    // The joined string is empty only if all four parts are.
    EXPECT_EQ(none.updateUrl() + none.supportUrl() + none.title() + none.body(), "");

    // The sentence a refused check shows: the policy's message in every language, else the localised one.
    const auto silent = ClientVersionPolicyState::unchecked(Mode::supported);
    // An empty policy in blocked mode: its message is the built-in English sentence, since there
    // is no body to show.
    const auto english = ClientVersionPolicyState::checked(Mode::blocked, {}, clock);
    const std::vector<std::pair<AppLanguage, const char*>> refusals = {
        {AppLanguage::en, "This version is no longer supported. Update Zelvo VPN to continue."},
        {AppLanguage::ru, "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить."},
        {AppLanguage::zh, "当前版本已不再受支持。请更新 Zelvo VPN 后继续。"},
        {AppLanguage::ar, "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."},
    };
    for (const auto& [language, text] : refusals) {
        const AppLocalizations& texts = lookupAppLocalizations(languageCode(language));
        // The silent state is supported and has no body, so its display message is empty and the
        // localised sentence steps in.
        EXPECT_EQ(clientVersionRefusalMessage(silent, texts), QString::fromUtf8(text));
        // A display message that is not empty takes precedence and is not translated, so the same
        // English sentence is expected for each language.
        EXPECT_EQ(clientVersionRefusalMessage(english, texts),
                  "This Zelvo VPN build has been disabled. Install the current version.");
    }
}

TEST(ClientVersionPolicyStateTest, TheCapabilityTableIsWhatTheClientSends) {
    std::vector<std::string> table(capability::all.begin(), capability::all.end());
    // The comparison covers order as well as content, so reordering one side alone fails too.
    EXPECT_EQ(table, clientCapabilityNames());
    // Pins the size as well: adding a capability to both sides would pass the comparison above but
    // fail here until the number is updated.
    EXPECT_EQ(table.size(), 18u);
}

TEST(ClientVersionPolicyStateTest, EqualStatesNeedTheSamePolicyContentAndTime) {
    VirtualClock clock;
    Policy policy = policyWith(usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE);
    const auto a = ClientVersionPolicyState::checked(Mode::softUpdate, policy, clock);
    EXPECT_EQ(a, ClientVersionPolicyState::checked(Mode::softUpdate, policy, clock));
    // Only the policy's content changes here; the mode and the clock stay as they were for `a`.
    policy.add_features_disabled("payment_v1");
    EXPECT_NE(a, ClientVersionPolicyState::checked(Mode::softUpdate, policy, clock));
    clock.advance(1s);
    // Reuses the policy held by `a`, so the check time, one second later, is the only difference
    // left.
    EXPECT_NE(a, ClientVersionPolicyState::checked(Mode::softUpdate, a.policy().value(), clock));
    // Neither state has a check time, so the mode must count: unknown is not the same as the
    // supported fallback after a failure.
    EXPECT_NE(ClientVersionPolicyState(), ClientVersionPolicyState::unchecked(Mode::supported));
}

}  // namespace
}  // namespace zelvo
