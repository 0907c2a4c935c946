// An account store over an API client against the fake backend over TLS, with recorded hooks and
// answers for the sign-in calls and the account refresh that follows a sign-in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "engine/async/virtual_clock.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo::testing {

// Builds the answers that the fake backend gives to the sign-in calls, and holds the account store
// under test in a fixture. A test queues answers with the `answer...` helpers, runs a store call,
// then looks at the store, at `events` or at the calls the backend recorded. A sign-in meant to
// end `authorized` needs two answers queued: the authentication and the snapshot that follows it.
// The store's hooks append to `events` as they fire, so one vector shows their order.
inline usermanager::AuthenticateResponse signedInAnswer(const std::string& access, const std::string& refresh,
                                                        const std::string& userId) {
    usermanager::AuthenticateResponse answer;
    answer.set_success(true);
    answer.set_access_token(access);
    if (!refresh.empty()) answer.set_refresh_token(refresh);
    if (!userId.empty()) answer.set_user_id(userId);
    return answer;
}

inline usermanager::AuthenticateResponse refusedAnswer(const std::string& errorCode, const std::string& message = {}) {
    usermanager::AuthenticateResponse answer;
    answer.set_success(false);
    answer.set_error_code(errorCode);
    answer.set_message(message);
    return answer;
}

// Two devices besides this one: "Old laptop" (macos) and one without a name or platform.
inline usermanager::DeviceLimitState deviceLimitState() {
    usermanager::DeviceLimitState state;
    // Three devices against a limit of 2, so the account is one over.
    state.set_effective_limit(2);
    auto* current = state.add_devices();
    current->set_device_id("device-this");
    current->set_device_name("This Mac");
    current->set_current(true);
    auto* old = state.add_devices();
    old->set_device_id("device-old");
    old->set_device_name("  Old laptop ");
    old->set_platform("macos");
    auto* unnamed = state.add_devices();
    unnamed->set_device_id("device-unnamed");
    unnamed->set_device_name("  ");
    return state;
}

inline usermanager::AuthenticateResponse deviceLimitAnswer(const std::string& ticket = "ticket-1") {
    // The base is an ordinary refusal; the ticket and the state together turn it into a step the
    // user can finish. Blanking the ticket or clearing the state afterwards gives a refusal that
    // leaves nothing pending.
    auto answer = refusedAnswer("device_limit_exceeded");
    answer.set_device_limit_ticket(ticket);
    *answer.mutable_device_limit_state() = deviceLimitState();
    return answer;
}

inline GetClientAppSnapshotResponse activeSnapshot(const std::string& userId) {
    GetClientAppSnapshotResponse answer;
    answer.set_success(true);
    auto* profile = answer.mutable_profile();
    profile->set_success(true);
    profile->set_user_id(userId);
    profile->set_subscription_active(true);
    profile->set_subscription_id("sub-1");
    return answer;
}

class AuthFixture : public ApiFixture {
protected:
    void SetUp() override {
        // The base runs first because `buildStore` dereferences `client`.
        ApiFixture::SetUp();
        buildStore();
    }
    // A fresh client, secure store and account store for the next case of a table.
    void restart() {
        // The store was built over `*xray` and `*client`, so it goes before either is replaced.
        store.reset();
        xray.reset();
        events.clear();
        secure = std::make_shared<InMemorySecureStore>();
        // Starts the counts of `waitForCalls` and `callsTo` from zero, so the cases of a loop can
        // expect the same numbers.
        backend.server().clearCalls();
        ApiFixture::SetUp();
        buildStore();
    }

    void buildStore() {
        xray = std::make_unique<XrayConnectionService>(*client);
        AccountStoreHooks hooks;
        hooks.resetPayments = [this] { events.push_back("resetPayments"); };
        hooks.logLogin = [this](const std::string& method) { events.push_back("login:" + method); };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, hooks});
    }

    void answerSignIn(FakeReply<usermanager::AuthenticateResponse> reply) {
        backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "Authenticate", std::move(reply));
    }
    void answerResolve(FakeReply<usermanager::AuthenticateResponse> reply) {
        backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "ResolveDeviceLimit", std::move(reply));
    }
    void answerSnapshot(const std::string& userId) {
        backend.enqueue<GetClientAppSnapshotResponse>(kXrayManager, "GetClientAppSnapshot", activeSnapshot(userId));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared before `store`, so it is destroyed after it.
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::vector<std::string> events;
};

}  // namespace zelvo::testing
