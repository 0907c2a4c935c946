// The version-policy service against the fake backend over TLS, with the cache aged on a virtual
// clock: what it asks, how long an answer holds, one call for everyone waiting, failures before and
// after an answer, feature checks, and rejections arriving through the policy guard.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/api/identity/client_capabilities.h"
#include "app/account/policy/client_version_policy_service.h"
#include "app/api/session/api_client.h"
#include "app/api/session/policy_rejection.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/virtual_clock.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using grpc::StatusCode;
using testing::FakeGrpcCall;
using testing::FakeReply;
using testing::kUserManager;
using testing::runTask;
using Mode = ClientVersionPolicyMode;
using Policy = usermanager::GetClientVersionPolicyResponse;

// The same name scripts the replies and filters the recorded calls, so the counts below cover
// exactly the calls that the queued answers serve.
constexpr const char* kPolicyCall = "GetClientVersionPolicy";

// Builds a successful reply. A ttlSeconds of 0 leaves the field unset instead of sending a zero,
// so such an answer holds for the default six hours; a test that needs a second call must force it
// or advance the clock.
Policy answer(usermanager::ClientVersionPolicyDecision decision, std::uint32_t ttlSeconds = 0,
              std::vector<std::string> disabled = {}) {
    Policy policy;
    policy.set_success(true);
    policy.set_decision(decision);
    if (ttlSeconds) policy.set_cache_ttl_seconds(ttlSeconds);
    for (auto& name : disabled) policy.add_features_disabled(std::move(name));
    return policy;
}

constexpr auto kSupported = usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED;
constexpr auto kSoftUpdate = usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE;
constexpr auto kUpdateRequired = usermanager::CLIENT_VERSION_POLICY_DECISION_UPDATE_REQUIRED;
constexpr auto kBlocked = usermanager::CLIENT_VERSION_POLICY_DECISION_BLOCKED;

// Each test queues its replies before the step that consumes them, runs the service to completion,
// then looks at the calls the backend recorded and the states that were published. Where no call
// is expected, nothing is queued.
class ClientVersionPolicyServiceTest : public testing::ApiFixture {
protected:
    // The order follows the dependencies: the base fixture first, then the settings, which the
    // appearance controller takes by reference, then the service, which takes the controller, the
    // client and the clock.
    void SetUp() override {
        ApiFixture::SetUp();
        settings = std::make_unique<SettingsStore>(preferences);
        // The system language is pinned to German, so the empty locale expected in the first test
        // shows that the service does not send the system's language in place of a choice.
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"de-DE"}; });
        service = std::make_unique<ClientVersionPolicyService>(*client, *appearance, clock);
        // The subscription is expected to deliver changes only, not the current value: the first
        // test finds softUpdate, not unknown, in published[0].
        publications = service->state().subscribe([this](const ClientVersionPolicyState& s) { published.push_back(s); });
    }

    // A delay keeps the call in flight long enough for other callers to join it, or for the
    // service to be destroyed under it.
    void reply(const Policy& policy, std::chrono::milliseconds delay = 0ms) {
        backend.enqueue<Policy>(kUserManager, kPolicyCall, FakeReply<Policy>(policy).withDelay(delay));
    }
    void fail(StatusCode code = StatusCode::UNAVAILABLE) {
        backend.enqueueError(kUserManager, kPolicyCall, code, "backend down");
    }
    // Counts what the backend has recorded since the last clearCalls(), so tests that never clear
    // see a running total.
    std::size_t policyCalls() const { return backend.callsTo(kUserManager, kPolicyCall).size(); }
    // Returns a reference to the live state. A test that compares before and after must copy it,
    // as `const auto before = state()` does.
    const ClientVersionPolicyState& state() const { return service->state().value(); }

    // The service shares this clock, so an answer ages only when a test calls advance(); time
    // spent waiting on the network does not count.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<ClientVersionPolicyService> service;
    std::vector<ClientVersionPolicyState> published;
    // Declared last and so destroyed first: the callback writes to `published`, which must outlive
    // it.
    Subscription publications;
};

TEST_F(ClientVersionPolicyServiceTest, AsksPlainlyWithTheChosenLanguageAndPublishesTheAnswer) {
    EXPECT_EQ(state().mode(), Mode::unknown);

    // While the language follows the system the locale is empty.
    reply(answer(kSoftUpdate));
    runTask(service->refresh());
    runTask(appearance->setLocale("ru"));
    reply(answer(kUpdateRequired));
    // This must be forced. The first answer has no time-to-live and the clock has not moved, so a
    // plain refresh would still find it fresh and the second reply would never be used.
    runTask(service->refresh(true));

    const auto calls = backend.callsTo(kUserManager, kPolicyCall);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].requestAs<usermanager::GetClientVersionPolicyRequest>().locale(), "");
    const auto request = calls[1].requestAs<usermanager::GetClientVersionPolicyRequest>();
    EXPECT_EQ(request.locale(), "ru");
    // Comparing vectors checks the order of the capabilities as well as their names.
    EXPECT_EQ(std::vector<std::string>(request.capabilities().begin(), request.capabilities().end()),
              std::vector<std::string>(capability::all.begin(), capability::all.end()));
    // A plain call: no session, no identity headers, an 8 s deadline.
    EXPECT_TRUE(testing::ownHeaders(calls[1]).empty());
    ASSERT_TRUE(calls[1].deadline);
    // The deadline is on the real system clock, not the virtual one. Some of the 8 s has passed by
    // now, so 8 s is the upper bound, and the 6 s lower bound leaves two seconds of slack for a
    // slow run.
    EXPECT_LE(*calls[1].deadline - std::chrono::system_clock::now(), 8s);
    EXPECT_GT(*calls[1].deadline - std::chrono::system_clock::now(), 6s);

    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].mode(), Mode::softUpdate);
    EXPECT_EQ(state().mode(), Mode::updateRequired);
    EXPECT_EQ(state().policy()->decision(), kUpdateRequired);
    EXPECT_EQ(state().checkedAt(), clock->now());
}

TEST_F(ClientVersionPolicyServiceTest, AnAnswerIsCachedForItsTimeToLive) {
    reply(answer(kSupported, 30));
    runTask(service->refresh());
    ASSERT_EQ(policyCalls(), 1u);

    clock->advance(29s);
    runTask(service->refresh());
    EXPECT_EQ(policyCalls(), 1u);  // still fresh
    // 29 s plus 1 s makes an age of exactly 30 s, which already counts as expired.
    clock->advance(1s);
    reply(answer(kSupported));  // no time-to-live: the default six hours
    runTask(service->refresh());
    EXPECT_EQ(policyCalls(), 2u);

    // One second short of the default 21600 s, so the cached answer must still serve.
    clock->advance(21600s - 1s);
    runTask(service->refresh());
    EXPECT_EQ(policyCalls(), 2u);
    // A forced refresh asks even while fresh.
    reply(answer(kSupported));
    runTask(service->refresh(true));
    EXPECT_EQ(policyCalls(), 3u);
    // The forced answer restarted the age. The previous one was 21599 s old, but this one starts
    // from zero and needs the full 21600 s to expire.
    clock->advance(21600s);
    reply(answer(kSupported));
    runTask(service->refresh());
    EXPECT_EQ(policyCalls(), 4u);
}

TEST_F(ClientVersionPolicyServiceTest, EveryoneWaitingSharesOneCall) {
    reply(answer(kSoftUpdate, 0, {"payment_v1"}), 300ms);
    bool paymentAllowed = true;
    bool connectAllowed = false;
    std::vector<Mode> seenAfterWait;
    // The closure captures by reference and is a named local, so it and the flags stay alive
    // across each suspension until runTask returns.
    auto everyone = [&]() -> QCoro::Task<> {
        // Tasks start at once: all of them are waiting before the answer arrives.
        auto first = service->refresh();
        // Forcing skips the cache, not a call already in flight: this one joins the first call
        // instead of starting another.
        auto forced = service->refresh(true);
        auto plain = service->refresh();
        auto payment = service->isFeatureAllowed("payment_v1");
        auto connect = service->isFeatureAllowed(std::string(capability::vpnConnection));
        co_await std::move(first);
        // Read as soon as the first waiter resumes, which shows that the state is stored before
        // the waiters are released.
        seenAfterWait.push_back(state().mode());
        co_await std::move(forced);
        co_await std::move(plain);
        paymentAllowed = co_await std::move(payment);
        connectAllowed = co_await std::move(connect);
    };
    runTask(everyone());

    EXPECT_EQ(policyCalls(), 1u);
    EXPECT_EQ(seenAfterWait, std::vector<Mode>{Mode::softUpdate});
    // Both checks waited on the same answer but decide separately: payment_v1 is in its disabled
    // list, the connection capability is not.
    EXPECT_FALSE(paymentAllowed);
    EXPECT_TRUE(connectAllowed);  // a soft update blocks nothing by itself
    EXPECT_EQ(published.size(), 1u);

    // Once done, the fetch is released: the next forced refresh asks again.
    reply(answer(kSupported));
    runTask(service->refresh(true));
    EXPECT_EQ(policyCalls(), 2u);
}

TEST_F(ClientVersionPolicyServiceTest, AFailureBeforeAnyAnswerMeansSupportedButNeverFresh) {
    fail();
    runTask(service->refresh());
    EXPECT_EQ(state().mode(), Mode::supported);
    // Supported here is only a fallback. With neither a policy nor a check time there is nothing
    // to age, so the next plain refresh goes to the backend again.
    EXPECT_FALSE(state().policy());
    EXPECT_FALSE(state().checkedAt());
    ASSERT_EQ(published.size(), 1u);

    // Checks still answer (true), each after its own failed attempt; a plain refresh asks again.
    fail(StatusCode::DEADLINE_EXCEEDED);
    EXPECT_TRUE(runTask(service->isFeatureAllowed("promo_code_v1")));
    fail();
    runTask(service->refresh());
    EXPECT_EQ(policyCalls(), 3u);
    EXPECT_EQ(published.size(), 1u);  // the later failures publish nothing

    // After an answer, failures leave it in place, update-required included.
    reply(answer(kUpdateRequired, 60));
    runTask(service->refresh(true));
    // A copy, so that the comparison after the next two failures is against the state as it was
    // answered.
    const auto answered = state();
    fail();
    // The check's own fetch fails, so it decides on the stored answer, and update-required refuses
    // every feature.
    EXPECT_FALSE(runTask(service->isFeatureAllowed("promo_code_v1")));
    // 61 s is past the 60 s time-to-live, so the next plain refresh really asks and its failure is
    // put to the test.
    clock->advance(61s);
    fail();
    runTask(service->refresh());
    EXPECT_EQ(state(), answered);
    // Three calls before the answer, one for the answer, and two failed ones after it.
    EXPECT_EQ(policyCalls(), 6u);
}

TEST_F(ClientVersionPolicyServiceTest, FeatureChecksFetchEachTimeAndDecideOnTheAnswer) {
    struct Case {
        usermanager::ClientVersionPolicyDecision decision;
        std::vector<std::string> disabled;
        std::string capability;
        bool allowed;
    };
    // Names match after trimming and lower-casing on both sides, and blank entries match nothing,
    // so the empty name is allowed under a supported answer. Update-required and blocked refuse
    // regardless of the list, even with the empty name.
    const std::vector<Case> cases = {
        {kSupported, {}, "payment_v1", true},
        {kSupported, {" PROMO_CODE_V1 ", ""}, "promo_code_v1", false},
        {kSupported, {" PROMO_CODE_V1 ", ""}, "  promo_code_v1", false},
        {kSupported, {"", " "}, "", true},
        {kSupported, {"promo_code_v1"}, "payment_v1", true},
        {kSoftUpdate, {}, "vpn_connection_v1", true},
        {kUpdateRequired, {}, "vpn_connection_v1", false},
        {kBlocked, {}, "", false},
    };
    // The first answer is fresh for an hour, yet every check asks again.
    reply(answer(kSupported, 3600));
    runTask(service->refresh());
    // Starts at one for the refresh above; each check must then add exactly one.
    std::size_t expectedCalls = 1;
    for (const auto& c : cases) {
        // Each answer is itself fresh for an hour and the clock stands still, so no row gets its
        // call merely because the previous answer expired.
        reply(answer(c.decision, 3600, c.disabled));
        EXPECT_EQ(runTask(service->isFeatureAllowed(c.capability)), c.allowed)
            << c.decision << " / '" << c.capability << "'";
        EXPECT_EQ(policyCalls(), ++expectedCalls);
    }
}

TEST_F(ClientVersionPolicyServiceTest, ARejectionReChecksAndForcesAnUpdateUnlessTheServerAlreadyDoes) {
    struct Case {
        std::string code;
        std::string message;
        usermanager::ClientVersionPolicyDecision refreshed;
        Mode mode;
        std::string reason;  // of the synthetic policy; empty when the server's answer stands
    };
    // The code is trimmed, and a message is searched for a known code in any letter case. When
    // both name one, the code wins, as in the fourth row. A soft update from the server is too
    // weak to stand, but blocked or update-required does, even where the rejection said blocked
    // and the server asks only for an update.
    const std::vector<Case> cases = {
        {"client_version_blocked", "", kSupported, Mode::blocked, "client_version_blocked"},
        {"", "Call failed: CLIENT_Capability_Disabled", kSupported, Mode::updateRequired, "client_capability_disabled"},
        {" client_update_required ", "", kSoftUpdate, Mode::updateRequired, "client_update_required"},
        {"client_capability_disabled", "client_version_blocked", kSupported, Mode::updateRequired,
         "client_capability_disabled"},
        {"", "now client_version_blocked", kSupported, Mode::blocked, "client_version_blocked"},
        {"client_update_required", "", kBlocked, Mode::blocked, ""},
        {"client_version_blocked", "", kUpdateRequired, Mode::updateRequired, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " / " + c.message);
        // Resets the count, so each row can expect exactly one call.
        backend.server().clearCalls();
        // The disabled feature and the title are markers: if the synthetic policy were a modified
        // copy of the server's answer, they would show up in the serialised comparison.
        Policy server = answer(c.refreshed, 0, {"gaming_route_v1"});
        server.set_title("Server title");
        reply(server);
        // The state left by the previous row is still fresh on the unmoved clock, so the single
        // call expected here shows that a rejection bypasses the cache.
        runTask(service->applyRejection(c.code, c.message));
        EXPECT_EQ(policyCalls(), 1u);
        EXPECT_EQ(state().mode(), c.mode);
        ASSERT_TRUE(state().policy());
        if (c.reason.empty()) {
            EXPECT_EQ(state().title(), "Server title");
            continue;
        }
        // The synthetic policy holds the decision and the reason only.
        Policy synthetic;
        synthetic.set_decision(c.mode == Mode::blocked ? kBlocked : kUpdateRequired);
        synthetic.set_reason_code(c.reason);
        // Comparing the serialised bytes catches any additional field that is set, which checking
        // the decision and reason one by one would miss.
        EXPECT_EQ(state().policy()->SerializeAsString(), synthetic.SerializeAsString());
        EXPECT_EQ(state().checkedAt(), clock->now());
    }

    // Anything else is not a rejection: no fetch, no change.
    backend.server().clearCalls();
    const auto before = state();
    runTask(service->applyRejection("payment_failed", "card declined"));
    EXPECT_EQ(policyCalls(), 0u);
    EXPECT_EQ(state(), before);
}

TEST_F(ClientVersionPolicyServiceTest, ARejectedCallThroughTheGuardLeavesTheAppBlockedUntilAForcedAnswer) {
    usermanager::RequestEmailCodeResponse rejected;
    // The call itself succeeds at the transport level; the refusal is carried in the response
    // body, and that is where the guard has to find it.
    rejected.set_success(false);
    rejected.set_error_code("client_version_blocked");
    backend.enqueue<usermanager::RequestEmailCodeResponse>(kUserManager, "RequestEmailCode", rejected);
    // The delay makes the waiting visible: if the hook were not awaited, the caller would have its
    // answer while the policy was still unknown.
    reply(answer(kSupported), 100ms);

    // The guard awaits the hook: the state has changed by the time the caller has its answer.
    const auto got = runTask(client->requestEmailCode("someone@example.test"));
    // The caller still receives the original rejection; the policy check does not replace it.
    EXPECT_EQ(got.error_code(), "client_version_blocked");
    EXPECT_EQ(policyCalls(), 1u);
    EXPECT_EQ(state().mode(), Mode::blocked);
    EXPECT_EQ(state().policy()->decision(), kBlocked);
    EXPECT_EQ(state().policy()->reason_code(), "client_version_blocked");

    // The synthetic policy is fresh for the default six hours: only a forced answer replaces it.
    clock->advance(6h - 1s);
    runTask(service->refresh());
    EXPECT_EQ(policyCalls(), 1u);
    reply(answer(kSupported));
    runTask(service->refresh(true));
    EXPECT_EQ(state().mode(), Mode::supported);
}

TEST_F(ClientVersionPolicyServiceTest, TheHookLivesAsLongAsItsService) {
    EXPECT_TRUE(PolicyRejection::hook());
    // A newer service takes the slot; the older one dying leaves the newer one's hook there.
    auto newer = std::make_unique<ClientVersionPolicyService>(*client, *appearance, clock);
    // The older service must clear the slot only if its own hook is still in it.
    service.reset();
    ASSERT_TRUE(PolicyRejection::hook());
    reply(answer(kSupported));
    // Calling the hook directly leaves the guard out. The change then appears in the newer
    // service's state, which shows whose hook it is.
    runTask(PolicyRejection::hook()("client_update_required", ""));
    EXPECT_EQ(newer->state().value().mode(), Mode::updateRequired);
    newer.reset();
    EXPECT_FALSE(PolicyRejection::hook());
}

TEST_F(ClientVersionPolicyServiceTest, AServiceDestroyedDuringACheckAnswersNo) {
    reply(answer(kSupported), 300ms);
    bool finished = false;
    // Starts as true, so the final false can only come from the check itself.
    bool allowed = true;
    auto check = [&]() -> QCoro::Task<> {
        auto checking = service->isFeatureAllowed("payment_v1");
        allowed = co_await std::move(checking);
        finished = true;
    };
    auto running = check();
    // Waits until the request has reached the server, so the service is destroyed with the call in
    // flight and not before it began.
    ASSERT_TRUE(backend.server().waitForCalls(1));
    publications = {};
    service.reset();
    // The waiting coroutine must be resumed with an answer; if it were abandoned, `finished` would
    // stay false and this would fail.
    ASSERT_TRUE(testing::spinUntil([&] { return finished; }));
    EXPECT_FALSE(allowed);
}

}  // namespace
}  // namespace zelvo
