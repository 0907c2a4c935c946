// The account store's launch step against the fake backend over TLS: without a stored session it signs
// out and resets the account (and the payments); with one it refreshes through checkingSubscription;
// the stored identity and sign-in method are read back; a restore overtaken while it reads the secure
// store leaves the status to the newer operation.
#include <gtest/gtest.h>


#include <memory>
#include <vector>

#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_clock.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;
using testing::spinUntil;

// The platform's secure store, whose reads wait while `held` is set, until release().
class HeldSecureStore : public SecureStore {
public:
    explicit HeldSecureStore(std::shared_ptr<InMemorySecureStore> inner) : inner_(std::move(inner)) {}
    // The hold is checked once, before the inner store is touched. Reads that start while it is
    // set wait on the same future, so a single release() lets them all go on.
    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        if (held) co_await released_.future();
        // The key was taken by value, so it lives in the coroutine frame and is still valid after
        // the wait above.
        auto reading = inner_->read(std::move(key));
        co_return co_await std::move(reading);
    }
    // Writes and removals look at no flag and go straight through, so a test can hold back reads
    // without also blocking changes to the store.
    QCoro::Task<> write(std::string key, std::string value) override { return inner_->write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(std::string key) override { return inner_->remove(std::move(key)); }

    // The flag is cleared before the waiting reads are woken, so a read started by a resumed
    // coroutine passes at once. The isDone() check lets release() be called twice, as a completer
    // takes its value only once.
    void release() {
        held = false;
        if (!released_.isDone()) released_.setValue();
    }

    bool held = false;

private:
    Completer<void> released_;
    std::shared_ptr<InMemorySecureStore> inner_;
};

class SessionRestoreTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // Success with an empty list, so that a refresh which asks for the subscriptions gets a
        // usable answer.
        backend.on<usermanager::ListSubscriptionsRequest, usermanager::ListSubscriptionsResponse>(
            kUserManager, "ListSubscriptions", [](const auto&, const auto&) {
                usermanager::ListSubscriptionsResponse answer;
                answer.set_success(true);
                return answer;
            });
        // The snapshot is for user-1, the same user the tests store tokens for, and its
        // subscription is active. On this answer the test with stored tokens expects the refresh
        // to end in `authorized`.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
                GetClientAppSnapshotResponse answer;
                answer.set_success(true);
                answer.mutable_profile()->set_success(true);
                answer.mutable_profile()->set_user_id("user-1");
                answer.mutable_profile()->set_subscription_active(true);
                answer.mutable_profile()->set_subscription_id("sub-1");
                return answer;
            });
        // The wrapper goes around the fixture's own secure store, and the token store and both
        // identity providers are built on the one SecureStorage over it. Once the hold is set, a
        // secure read made through any of them waits.
        held = std::make_shared<HeldSecureStore>(secure);
        SecureStorage storage(held, preferences);
        heldClient = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                                 ClientIdentityProvider(storage, "direct"), backend.endpoint());
        xray = std::make_unique<XrayConnectionService>(*heldClient);
        AccountStoreHooks hooks;
        hooks.resetPayments = [this] { ++paymentResets; };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*heldClient, *xray, preferences, clock, hooks});
        // Only changes are recorded: the status the store has when the subscription is made does
        // not enter the list, which is why the overtaken restore can expect it to be empty.
        subscription = store->status().subscribe([this](AuthGateStatus status) { statuses.push_back(status); });
    }

    std::shared_ptr<HeldSecureStore> held;
    std::unique_ptr<ApiClient> heldClient;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::vector<AuthGateStatus> statuses;
    // Members are destroyed in reverse order, so the subscription ends before the vector its
    // callback writes to and before the store it listens to.
    Subscription subscription;
    int paymentResets = 0;
};

TEST_F(SessionRestoreTest, WithoutStoredTokensSignsOutAndResetsTheAccount) {
    // Both values are set first so that the reset has something to clear; otherwise the two
    // EXPECT_FALSE checks below would pass without a reset.
    store->setReferralInfo(usermanager::GetReferralInfoResponse());
    store->publishAutoRenew(true);
    // The identity and the method are kept in the preferences, not in the secure store, and the
    // sign-out below leaves them readable.
    preferences->setString("auth_identity", "alice@example.com");
    preferences->setString("auth_method", "emailOtp");
    auto restoring = store->restoreSession();
    runTask(std::move(restoring));
    // A single status, with no checkingSubscription before it: without tokens there is nothing to
    // refresh, and the snapshot call is not made either.
    EXPECT_EQ(statuses, std::vector<AuthGateStatus>{AuthGateStatus::unauthenticated});
    EXPECT_EQ(paymentResets, 1);
    EXPECT_FALSE(store->referralInfo().value());
    EXPECT_FALSE(store->autoRenew().value());
    EXPECT_EQ(store->identityLabel(), std::optional<std::string>("alice@example.com"));
    EXPECT_EQ(store->authMethod(), std::optional<std::string>("emailOtp"));
    EXPECT_TRUE(backend.callsTo(kXrayManager, "GetClientAppSnapshot").empty());
}

TEST_F(SessionRestoreTest, WithStoredTokensRefreshesThroughCheckingSubscription) {
    storeTokens("access-1", "refresh-1", "user-1");
    auto restoring = store->restoreSession();
    runTask(std::move(restoring));
    EXPECT_EQ(statuses, (std::vector<AuthGateStatus>{AuthGateStatus::checkingSubscription, AuthGateStatus::authorized}));
    EXPECT_EQ(paymentResets, 0);
    // This test stores tokens but no auth_identity preference, so the label stays empty although a
    // session exists.
    EXPECT_FALSE(store->identityLabel());
    const auto calls = backend.callsTo(kXrayManager, "GetClientAppSnapshot");
    ASSERT_EQ(calls.size(), 1u);
    // The access token in the header is the stored one, which shows that the restore loaded it
    // from the secure store before making the call.
    EXPECT_EQ(calls[0].header("authorization"), std::optional<std::string>("Bearer access-1"));
}

TEST_F(SessionRestoreTest, OvertakenWhileReadingTheStoredSessionLeavesTheStatusAlone) {
    storeTokens("access-1", "refresh-1", "user-1");
    held->held = true;
    bool finished = false;
    // The lambda writes to a local by reference, so the test must not return normally before the
    // coroutine has ended; the wait for `finished` below sees to that.
    spawn([this, &finished]() -> QCoro::Task<> {
        auto restoring = store->restoreSession();
        co_await std::move(restoring);
        finished = true;
    }, "restore");
    // The predicate is never true, so this just runs the event loop for the full 20 ms and gives
    // the restore time to reach the held read.
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(finished) << "the restore waits for the secure store";
    // A newer operation (a sign-in) takes over the status.
    store->raiseGeneration();
    // The order matters: the generation goes up while the restore is suspended, so it resumes to
    // find itself outdated. Released first, it could go on to the refresh as in the test above.
    held->release();
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(statuses.empty()) << "still `loading`: the status is the newer operation's";
    EXPECT_TRUE(backend.callsTo(kXrayManager, "GetClientAppSnapshot").empty());
    EXPECT_EQ(paymentResets, 0);
}

}  // namespace
}  // namespace zelvo
