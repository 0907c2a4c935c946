// The account store against the fake backend over TLS: which failures keep the session and which end
// it, on both refreshes; answers that name a revoked or missing device; a sign-out or a sign-in while a
// refresh waits for the backend; what the sign-out clears and in which order; and that an answer equal
// to the one held is not published again.
#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/token_store.h"
#include "app/shell/services/push/push_notification_service.h"
#include "engine/async/virtual_clock.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/logger.h"
#include "testing/platform_fakes/fake_push_messaging.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;
using testing::spinUntil;

using SnapshotReply = testing::FakeReply<GetClientAppSnapshotResponse>;
using SelfInfoReply = testing::FakeReply<usermanager::GetSelfInfoResponse>;

// The texts the store should hold after a failure. A revoked device and a missing one both end the
// session but leave different texts, so the tests can tell which rule applied.
const QString kDeviceRemovedText = "This device was removed from the account. Sign in again.";
const QString kDevicesText = "Could not update devices. Try again.";
const QString kSignInFallbackText = "Could not complete sign-in. Try again.";

// An active profile leads the refresh to authorized, an inactive one to noSubscription. The
// subscription id is set only for the active one, so the inactive case also shows that no id is
// left behind.
GetClientAppSnapshotResponse snapshotOf(bool active, const std::string& userId = "user-1",
                                        const std::string& subscriptionId = "sub-1") {
    GetClientAppSnapshotResponse answer;
    answer.set_success(true);
    auto* profile = answer.mutable_profile();
    profile->set_success(true);
    profile->set_user_id(userId);
    profile->set_login("alice");
    profile->set_subscription_active(active);
    if (active) profile->set_subscription_id(subscriptionId);
    return answer;
}

// A snapshot without a profile: the refresh asks for the self-info instead.
GetClientAppSnapshotResponse snapshotWithoutProfile() {
    GetClientAppSnapshotResponse answer;
    answer.set_success(true);
    return answer;
}

// The call itself succeeds here and the refusal is in the body. It therefore takes another path
// than the gRPC errors queued with enqueueError, which carry no answer at all.
GetClientAppSnapshotResponse failedSnapshot(const std::string& errorCode, const std::string& message) {
    GetClientAppSnapshotResponse answer;
    answer.set_success(false);
    answer.set_error_code(errorCode);
    answer.set_message(message);
    return answer;
}

usermanager::GetSelfInfoResponse failedSelfInfo(const std::string& errorCode, const std::string& message) {
    usermanager::GetSelfInfoResponse answer;
    answer.set_success(false);
    answer.set_error_code(errorCode);
    answer.set_message(message);
    return answer;
}

// Offers a single plan, so a list size of 1 means the plans are held and 0 means they were
// cleared.
usermanager::ListSubscriptionsResponse plansAnswer() {
    usermanager::ListSubscriptionsResponse answer;
    answer.set_success(true);
    auto* plan = answer.add_subscriptions();
    plan->set_id("plan-month");
    plan->set_price(299);
    plan->set_plan_mode("ZELVO_5G");
    plan->set_billable(true);
    return answer;
}

// Writes the event as soon as the hook is called, because the task starts running at once. Its
// place in the list therefore tells when the sign-out started the hook, not when it awaited it.
QCoro::Task<> recordAndFinish(std::vector<std::string>* events, std::string name) {
    events->push_back(std::move(name));
    co_return;
}

// Holds one store with recording hooks over the fake backend. A test usually signs in, brings the
// store to a starting status, queues the next answers and then refreshes or signs out. Queued
// answers are used up in order, while the plan list has a standing handler.
class AccountStoreTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        backend.on<usermanager::ListSubscriptionsRequest, usermanager::ListSubscriptionsResponse>(
            kUserManager, "ListSubscriptions", [](const auto&, const auto&) { return plansAnswer(); });
        buildStore(*client);
    }

    void buildStore(ApiClient& api, const std::function<void(AccountStoreHooks&)>& adjust = {}) {
        // The old store goes first, since it was built over the service object that is replaced a
        // few lines below. The lists are emptied after that, so nothing from the old store remains
        // in them.
        store.reset();
        statuses.clear();
        events.clear();
        xray = std::make_unique<XrayConnectionService>(api);
        AccountStoreHooks hooks;
        hooks.resetPayments = [this] { events.push_back("resetPayments"); };
        hooks.logLogout = [this] { events.push_back("logLogout"); };
        hooks.clearAnalyticsUserId = [this] { events.push_back("clearAnalyticsUserId"); };
        hooks.unregisterPush = [this] { return recordAndFinish(&events, "unregisterPush"); };
        // Runs after the defaults are set, so a test can replace a single hook and keep the
        // recording ones for the rest.
        if (adjust) adjust(hooks);
        store = std::make_unique<AccountStore>(AccountStoreDependencies{api, *xray, preferences, clock, hooks});
        // Each status goes into two lists: one for checks on statuses alone, and one shared with
        // the hooks that shows where the status change falls among the sign-out steps.
        statusSubscription = store->status().subscribe([this](AuthGateStatus status) {
            statuses.push_back(status);
            events.push_back(authGateStatusText(status));
        });
    }

    void signIn(ApiClient& api) {
        // There is no refresh token in this session. The tokens are stored and then loaded into
        // the client, which gives the store a session without moving its status.
        storeTokens("access-1", "", "user-1");
        runTask(api.loadStoredTokens());
        ASSERT_TRUE(store->hasSession());
    }
    void signIn() { signIn(*client); }

    void answerSnapshot(SnapshotReply reply) {
        backend.enqueue<GetClientAppSnapshotResponse>(kXrayManager, "GetClientAppSnapshot", std::move(reply));
    }
    void answerSelfInfo(SelfInfoReply reply) {
        backend.enqueue<usermanager::GetSelfInfoResponse>(kUserManager, "GetSelfInfo", std::move(reply));
    }

    // Brings the store to `status` through a successful full refresh (nothing for `loading`).
    void startFrom(AuthGateStatus status) {
        // An active snapshot gives authorized and an inactive one noSubscription. A new store is
        // already at loading, so that start needs no call.
        if (status == AuthGateStatus::authorized || status == AuthGateStatus::noSubscription) {
            answerSnapshot(snapshotOf(status == AuthGateStatus::authorized));
            runTask(store->refreshSession());
            ASSERT_EQ(store->status().value(), status);
        }
        // Forgets the statuses and events of the preparation, so that a test sees only what its
        // own action caused.
        statuses.clear();
        events.clear();
    }

    // The access token lives in two places, the client's memory and the secure store. Both have to
    // be empty, or the next start could bring the session back.
    bool sessionCleared() const {
        return (!client->cachedAccessToken() || client->cachedAccessToken()->empty()) &&
               !storedSession().contains(kAccessTokenKey);
    }

    std::size_t callsTo(const char* service, const char* call) const { return backend.callsTo(service, call).size(); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // The order of these members matters at destruction, which runs from the bottom up: first the
    // subscription, then the lists its callback writes to, then the store, and last the service
    // the store was built over.
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::vector<AuthGateStatus> statuses;
    std::vector<std::string> events;
    Subscription statusSubscription;
};

// ---- failures of the call itself ---------------------------------------------------------------

struct CallFailureCase {
    const char* name;
    AuthGateStatus from;
    grpc::StatusCode code;
    const char* message;
    AuthGateStatus expected;
    bool signsOut;
    // Most rows leave this out, which means that the store must hold no text after the failure.
    std::optional<QString> errorText = std::nullopt;
};

// Transient failures let the user in from loading and leave any other starting status as it was.
// Failures that name a missing user or a revoked device end the session, and the message is
// matched without regard to case or outer spaces. Any other UNAUTHENTICATED answer depends on the
// start: authorized stays, noSubscription is signed out. A status outside these rules gives
// noSubscription with the fallback text.
TEST_F(AccountStoreTest, FullRefreshSortsFailedCallsIntoTransientAndSessionEnding) {
    const std::vector<CallFailureCase> cases = {
        {"unavailable from loading", AuthGateStatus::loading, grpc::StatusCode::UNAVAILABLE, "connect failed",
         AuthGateStatus::authorized, false},
        {"unavailable from noSubscription", AuthGateStatus::noSubscription, grpc::StatusCode::UNAVAILABLE, "reset",
         AuthGateStatus::noSubscription, false},
        {"deadline from authorized", AuthGateStatus::authorized, grpc::StatusCode::DEADLINE_EXCEEDED, "deadline",
         AuthGateStatus::authorized, false},
        {"unknown from loading", AuthGateStatus::loading, grpc::StatusCode::UNKNOWN, "boom",
         AuthGateStatus::authorized, false},
        {"exhausted from noSubscription", AuthGateStatus::noSubscription, grpc::StatusCode::RESOURCE_EXHAUSTED,
         "busy", AuthGateStatus::noSubscription, false},
        {"internal from authorized", AuthGateStatus::authorized, grpc::StatusCode::INTERNAL, "oops",
         AuthGateStatus::authorized, false},
        {"missing user from authorized", AuthGateStatus::authorized, grpc::StatusCode::UNAUTHENTICATED,
         "user_not_found", AuthGateStatus::unauthenticated, true},
        {"revoked device (denied) from authorized", AuthGateStatus::authorized, grpc::StatusCode::PERMISSION_DENIED,
         " Account_Device_Revoked ", AuthGateStatus::unauthenticated, true},
        {"other 16 from authorized", AuthGateStatus::authorized, grpc::StatusCode::UNAUTHENTICATED, "token expired",
         AuthGateStatus::authorized, false},
        {"other 16 from noSubscription", AuthGateStatus::noSubscription, grpc::StatusCode::UNAUTHENTICATED,
         "token expired", AuthGateStatus::unauthenticated, true},
        {"unlisted status", AuthGateStatus::authorized, grpc::StatusCode::UNIMPLEMENTED, "unimplemented",
         AuthGateStatus::noSubscription, false, kSignInFallbackText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        buildStore(*client);
        signIn();
        startFrom(c.from);
        // The backend lives through all rows and its call counts add up, so the check below
        // compares with the count before this refresh.
        const std::size_t selfInfoCalls = callsTo(kUserManager, "GetSelfInfo");
        backend.enqueueError(kXrayManager, "GetClientAppSnapshot", c.code, c.message);

        runTask(store->refreshSession());

        EXPECT_EQ(store->status().value(), c.expected);
        // The full refresh announces itself before it asks, even when it later returns to the
        // status it started from.
        EXPECT_EQ(statuses.front(), AuthGateStatus::checkingSubscription);
        EXPECT_EQ(sessionCleared(), c.signsOut);
        EXPECT_EQ(store->sessionErrorText(), c.errorText);
        EXPECT_EQ(store->networkError().value(), std::nullopt);
        // A snapshot call that fails outright goes straight to the failure rules.
        EXPECT_EQ(callsTo(kUserManager, "GetSelfInfo"), selfInfoCalls);
        if (c.signsOut) EXPECT_EQ(store->profile().value(), std::nullopt);
    }
}

// Every row starts from authorized. The two UNAUTHENTICATED rows differ only in the message:
// "token expired" keeps the session, while a refused refresh token ends it, since no new access
// token can be had with it.
TEST_F(AccountStoreTest, BackgroundRefreshSignsOutOnlyForSessionEndingFailures) {
    const std::vector<CallFailureCase> cases = {
        {"unavailable", AuthGateStatus::authorized, grpc::StatusCode::UNAVAILABLE, "connect failed",
         AuthGateStatus::authorized, false},
        {"unlisted status", AuthGateStatus::authorized, grpc::StatusCode::UNIMPLEMENTED, "unimplemented",
         AuthGateStatus::authorized, false},
        {"other 16", AuthGateStatus::authorized, grpc::StatusCode::UNAUTHENTICATED, "token expired",
         AuthGateStatus::authorized, false},
        {"refused refresh token", AuthGateStatus::authorized, grpc::StatusCode::UNAUTHENTICATED,
         "Refresh token is invalid", AuthGateStatus::unauthenticated, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildStore(*client);
        signIn();
        startFrom(c.from);
        backend.enqueueError(kXrayManager, "GetClientAppSnapshot", c.code, c.message);

        runTask(store->refreshInBackground());

        EXPECT_EQ(store->status().value(), c.expected);
        EXPECT_EQ(sessionCleared(), c.signsOut);
        // Not even checkingSubscription may appear, so a failed background refresh goes unnoticed
        // on screen. The full refresh differs here.
        if (!c.signsOut) EXPECT_TRUE(statuses.empty()) << "the status never moves on a failure here";
    }
}

// Nothing listens on the backend's address: an offline start still lets the signed-in user in, and a
// later refresh keeps them there.
TEST_F(AccountStoreTest, OfflineStartShowsAuthorized) {
    int closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        // The system picks a free port for the probe. The socket closes at the end of this block,
        // which leaves a port number on which connections are refused.
        closedPort = probe.serverPort();
    }
    GrpcEndpoint offline = backend.endpoint();
    offline.port = closedPort;
    SecureStorage storage(secure, preferences);
    ApiClient offlineClient{TokenStore(storage), DeviceIdentityProvider(storage),
                            ClientIdentityProvider(storage, "direct"), offline};
    buildStore(offlineClient);
    signIn(offlineClient);

    // With no answer at all, the start from loading ends in authorized, by the same rule as the
    // UNAVAILABLE row above.
    runTask(store->refreshSession());
    EXPECT_EQ(statuses, (std::vector{AuthGateStatus::checkingSubscription, AuthGateStatus::authorized}));

    runTask(store->refreshInBackground());
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->sessionErrorText(), std::nullopt);
    // The store belongs to the fixture and would outlive the offline client, which is a local of
    // this test. It is dropped here while that client still exists.
    store.reset();
}

TEST_F(AccountStoreTest, NoAccessTokenSignsOutWithoutAskingTheBackend) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "full");
        buildStore(*client);
        // Gives the store a value to lose. Without it the check for an empty renewal flag would
        // pass even if nothing were cleared.
        store->publishAutoRenew(true);
        auto refreshing = background ? store->refreshInBackground() : store->refreshSession();
        runTask(std::move(refreshing));
        // The sign-out is the only status seen on both paths: with no token the full refresh does
        // not pass through checkingSubscription either.
        EXPECT_EQ(statuses, std::vector{AuthGateStatus::unauthenticated});
        EXPECT_EQ(store->autoRenew().value(), std::nullopt);
    }
    EXPECT_TRUE(backend.server().calls().empty());
}

// ---- answers that say `success` false ----------------------------------------------------------

enum class Path { full, background };
// Names the call a row is about: the one whose answer carries the refusal, or further down the one
// that is kept waiting.
enum class Source { snapshot, selfInfo };

struct AnswerCase {
    const char* name;
    Path path;
    Source source;
    const char* errorCode;
    const char* message;
    AuthGateStatus expected;
    bool signsOut;
    std::optional<QString> errorText;
};

// The same refusal may come in the snapshot or in the self-info, as a code or as a message, and
// both refreshes must end the session for it. The code is matched without its outer spaces, as the
// row with " account_device_not_found " shows.
TEST_F(AccountStoreTest, AnswersNamingARevokedOrMissingDeviceEndTheSessionOnBothPaths) {
    const std::vector<AnswerCase> cases = {
        {"full, self-info, revoked code", Path::full, Source::selfInfo, "account_device_revoked", "",
         AuthGateStatus::unauthenticated, true, kDeviceRemovedText},
        {"full, snapshot, revoked code", Path::full, Source::snapshot, "account_device_revoked", "",
         AuthGateStatus::unauthenticated, true, kDeviceRemovedText},
        {"full, self-info, missing-device message", Path::full, Source::selfInfo, "", "device not found",
         AuthGateStatus::unauthenticated, true, kDevicesText},
        // The bare code of a missing device: the full refresh ends the session as the background one does.
        {"full, self-info, missing-device code", Path::full, Source::selfInfo, "account_device_not_found", "",
         AuthGateStatus::unauthenticated, true, kDevicesText},
        {"full, snapshot, missing-device code", Path::full, Source::snapshot, " account_device_not_found ", "",
         AuthGateStatus::unauthenticated, true, kDevicesText},
        {"background, self-info, missing-device code", Path::background, Source::selfInfo,
         "account_device_not_found", "", AuthGateStatus::unauthenticated, true, kDevicesText},
        {"background, snapshot, revoked code", Path::background, Source::snapshot, "account_device_revoked", "",
         AuthGateStatus::unauthenticated, true, kDeviceRemovedText},
        {"background, self-info, missing-device message", Path::background, Source::selfInfo, "",
         "device not found", AuthGateStatus::unauthenticated, true, kDevicesText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildStore(*client);
        signIn();
        // A background refresh runs for a user who is already in, a full one at the start. For the
        // background rows this also fills the profile, so the check at the end shows that it was
        // cleared.
        startFrom(c.path == Path::background ? AuthGateStatus::authorized : AuthGateStatus::loading);
        if (c.source == Source::snapshot) {
            answerSnapshot(failedSnapshot(c.errorCode, c.message));
        } else {
            // The self-info is asked for only when the snapshot brings no profile, so this answer
            // has to be queued as well to lead the refresh there.
            answerSnapshot(snapshotWithoutProfile());
            answerSelfInfo(failedSelfInfo(c.errorCode, c.message));
        }

        auto refreshing = c.path == Path::full ? store->refreshSession() : store->refreshInBackground();
        runTask(std::move(refreshing));

        EXPECT_EQ(store->status().value(), c.expected);
        EXPECT_EQ(sessionCleared(), c.signsOut);
        // The text outlives the sign-out that the refresh itself performs, so the sign-in screen
        // can still say why the session ended.
        EXPECT_EQ(store->sessionErrorText(), c.errorText);
        EXPECT_EQ(store->profile().value(), std::nullopt);
    }
}

// Refusals that do not concern the device have three outcomes. A refused refresh token or a
// missing user signs out and leaves no text, a missing subscription keeps the session but moves to
// noSubscription, and any other code leaves everything as it was.
TEST_F(AccountStoreTest, BackgroundRefreshReadsOtherFailedSelfInfoAnswers) {
    const std::vector<AnswerCase> cases = {
        {"refused refresh token signs out silently", Path::background, Source::selfInfo, "",
         " Refresh token replay detected ", AuthGateStatus::unauthenticated, true, std::nullopt},
        {"missing user signs out silently", Path::background, Source::selfInfo, "user_not_found", "",
         AuthGateStatus::unauthenticated, true, std::nullopt},
        {"missing subscription", Path::background, Source::selfInfo, "", "active subscription required",
         AuthGateStatus::noSubscription, false, std::nullopt},
        {"anything else keeps the state", Path::background, Source::selfInfo, "rate_limited", "slow down",
         AuthGateStatus::authorized, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildStore(*client);
        signIn();
        startFrom(AuthGateStatus::authorized);
        answerSnapshot(snapshotWithoutProfile());
        answerSelfInfo(failedSelfInfo(c.errorCode, c.message));

        runTask(store->refreshInBackground());

        EXPECT_EQ(store->status().value(), c.expected);
        EXPECT_EQ(sessionCleared(), c.signsOut);
        // This outcome keeps the session but drops the subscription id and loads the plans. Its
        // text is checked only for being there, so the row's own errorText plays no part.
        if (c.expected == AuthGateStatus::noSubscription) {
            EXPECT_TRUE(store->sessionErrorText().has_value());
            EXPECT_EQ(store->subscriptionId().value(), std::nullopt);
            EXPECT_EQ(store->subscriptions().value().size(), 1u) << "the plans are offered for purchase";
        } else {
            EXPECT_EQ(store->sessionErrorText(), c.errorText);
        }
    }
}

// ---- a sign-out or a sign-in while a refresh waits ----------------------------------------------

struct HeldCallCase {
    const char* name;
    Path path;
    Source held;
};

// A refresh can wait at two points, the snapshot and the self-info, on either path. After each
// wait it has to notice that the session it began with is gone before it writes anything.
TEST_F(AccountStoreTest, LogoutDuringAnAwaitedRefreshLeavesUnauthenticated) {
    const std::vector<HeldCallCase> cases = {
        {"full, waiting for the snapshot", Path::full, Source::snapshot},
        {"full, waiting for the self-info", Path::full, Source::selfInfo},
        {"background, waiting for the snapshot", Path::background, Source::snapshot},
        {"background, waiting for the self-info", Path::background, Source::selfInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildStore(*client);
        signIn();
        startFrom(c.path == Path::background ? AuthGateStatus::authorized : AuthGateStatus::loading);
        const std::size_t callsBefore = backend.server().callCount();
        // The late self-info is a complete success with an active subscription. If the refresh
        // applied it, the status would return to authorized and the id "sub-late" would appear.
        usermanager::GetSelfInfoResponse lateSelfInfo;
        lateSelfInfo.set_success(true);
        lateSelfInfo.set_subscription_active(true);
        lateSelfInfo.set_subscription_id("sub-late");
        if (c.held == Source::snapshot) {
            // The delay keeps the answer back long enough for the sign-out to finish first.
            answerSnapshot(SnapshotReply(snapshotOf(true, "user-late", "sub-late")).withDelay(400ms));
        } else {
            answerSnapshot(snapshotWithoutProfile());
            answerSelfInfo(SelfInfoReply(lateSelfInfo).withDelay(400ms));
        }

        auto refreshing = c.path == Path::full ? store->refreshSession() : store->refreshInBackground();
        // The number of calls at which the refresh is waiting. With 3 calls made before, a held
        // snapshot is the 4th. A held self-info is the 5th, because the snapshot without a profile
        // is answered first.
        const std::size_t heldCallIndex = callsBefore + (c.held == Source::snapshot ? 1 : 2);
        // Without this wait the sign-out could come before the request was sent, and the refresh
        // would stop for lack of a token instead of dropping a late answer.
        ASSERT_TRUE(backend.server().waitForCalls(heldCallIndex));
        runTask(store->logout());
        ASSERT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
        runTask(std::move(refreshing));

        EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
        EXPECT_EQ(statuses.back(), AuthGateStatus::unauthenticated);
        EXPECT_EQ(store->subscriptionId().value(), std::nullopt);
        EXPECT_EQ(store->profile().value(), std::nullopt);
        // A refresh that went on after the late answer would ask for more, such as the plan list,
        // and raise this count.
        EXPECT_EQ(backend.server().callCount(), heldCallIndex) << "nothing is asked after the sign-out";
    }
}

// A sign-in (which raises the generation) while an older refresh waits: the older answer arrives last
// and is dropped.
TEST_F(AccountStoreTest, StaleRefreshResultIsDropped) {
    signIn();
    // The answers are taken in the order queued: the first refresh gets the slow one for
    // "user-old", the second the quick one for "user-new".
    answerSnapshot(SnapshotReply(snapshotOf(true, "user-old", "sub-old")).withDelay(400ms));
    answerSnapshot(snapshotOf(false, "user-new"));

    auto older = store->refreshSession();
    // Makes sure that the older refresh has taken the first answer before the second one asks.
    // Otherwise the two could be swapped.
    ASSERT_TRUE(backend.server().waitForCalls(1));
    // From here on the waiting refresh belongs to an earlier generation. Both refreshes use the
    // same token, so the generation is what tells them apart.
    store->raiseGeneration();
    runTask(store->refreshSession());
    ASSERT_EQ(store->status().value(), AuthGateStatus::noSubscription);
    runTask(std::move(older));

    // The older answer names an active subscription, so applying it would give authorized,
    // "user-old" and "sub-old". The three checks cover each of these.
    EXPECT_EQ(store->status().value(), AuthGateStatus::noSubscription);
    ASSERT_TRUE(store->profile().value().has_value());
    EXPECT_EQ(store->profile().value()->user_id(), "user-new");
    EXPECT_EQ(store->subscriptionId().value(), std::nullopt);
}

// ---- sign-out and publication -------------------------------------------------------------------

TEST_F(AccountStoreTest, LogoutClearsLocalStateFirstAndKeepsTheTextsForTheSignInScreen) {
    signIn();
    // This start loads the plan list, which the sign-out has to treat in two ways: the offered
    // plans are emptied and the latest list stays for later use.
    startFrom(AuthGateStatus::noSubscription);
    ASSERT_FALSE(store->latestSubscriptions().value().empty());
    preferences->setString("auth_identity", "alice");
    preferences->setString("auth_method", "email");
    store->setAuthMethod("email");
    // Set before the sign-out on purpose: the text usually explains why the user is being signed
    // out, so clearing the session must not take it along.
    store->setSessionErrorText(kDeviceRemovedText);
    const std::uint64_t generation = store->generation();

    runTask(store->logout());

    // Payments and analytics are reset before the status is published, so whoever reacts to the
    // signed-out status no longer finds the old account there. The push hook appears last because
    // it starts after the status change.
    EXPECT_EQ(events, (std::vector<std::string>{"resetPayments", "logLogout", "clearAnalyticsUserId",
                                                "AuthGateStatus.unauthenticated", "unregisterPush"}));
    // Raising the generation is what makes refreshes and loaders still waiting for an answer drop
    // it.
    EXPECT_GT(store->generation(), generation);
    EXPECT_TRUE(sessionCleared());
    EXPECT_FALSE(preferences->contains("auth_identity"));
    EXPECT_FALSE(preferences->contains("auth_method"));
    EXPECT_EQ(store->identityLabel(), std::nullopt);
    EXPECT_EQ(store->authMethod(), std::nullopt);
    EXPECT_TRUE(store->subscriptions().value().empty());
    EXPECT_FALSE(store->latestSubscriptions().value().empty());
    EXPECT_EQ(store->sessionErrorText(), kDeviceRemovedText);
}

// The sign-out deletes the session at once: the push unregistering, started first, may wait seconds for
// the platform's push token (a desktop without one polls 6 s for nothing), and a program quit meanwhile
// must not find the session still stored. Here the polls wait in virtual time the test holds still.
TEST_F(AccountStoreTest, SignOutDeletesTheSessionWithoutWaitingForThePushUnregistering) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto messaging = std::make_shared<testing::FakePushMessaging>();
    // No poll ever yields a token, so the unregistering keeps polling until it gives up. This is
    // the longest it can hold up a sign-out.
    messaging->platformTokenOnPoll = [](int) { return std::optional<std::string>(); };
    PushNotificationService push(PushNotificationDependencies{
        *client, messaging, scheduler, []() -> QCoro::Task<std::string> { co_return "Europe/Berlin"; },
        [] { return std::string("zelvo-mac"); }, [] { return std::string("en"); }, "prod"});
    // Only the push hook is replaced, by the real service, whose waits run on the virtual
    // scheduler.
    buildStore(*client, [&push](AccountStoreHooks& hooks) { hooks.unregisterPush = [&push] { return push.unregister(); }; });
    storeTokens("access-1", "refresh-1", "user-1");
    runTask(client->loadStoredTokens());
    startFrom(AuthGateStatus::authorized);
    preferences->setString("auth_identity", "alice");
    preferences->setString("auth_method", "email");
    LogCapture log;

    // Nothing moves the virtual time during this call. A sign-out that waited for the
    // unregistering would therefore not come back.
    runTask(store->logout());

    // One poll shows that the unregistering was started, and that it is now held at the wait
    // before the second.
    EXPECT_EQ(messaging->platformPolls, 1) << "the unregistering is still polling for the platform token";
    EXPECT_TRUE(storedSession().empty()) << "left in the secure store: " << storedSession().size() << " keys";
    EXPECT_TRUE(store->isSignedOut());
    EXPECT_FALSE(preferences->contains("auth_identity"));
    EXPECT_FALSE(preferences->contains("auth_method"));

    // The unregistering runs on to its end: no platform token, nothing to tell the backend.
    for (int step = 0; step < 4 * PushNotificationService::kPlatformTokenPolls; ++step) {
        // Each step moves the time by one interval and then lets pending events run, so that the
        // task can resume and set up its next wait. Four times the number of polls is more than
        // enough, so the exact count below shows that the polling stopped by itself.
        scheduler->advance(PushNotificationService::kPlatformTokenPollInterval);
        testing::drainEvents();
    }
    EXPECT_EQ(messaging->platformPolls, PushNotificationService::kPlatformTokenPolls);
    EXPECT_EQ(callsTo(kUserManager, "UnregisterPushDevice"), 0u);
    EXPECT_FALSE(log.contains("Push unregister during logout failed"));
}

// An unregistering that has already sent its call keeps the token it read: the backend hears it from
// the signed-in account although the sign-out deleted the session meanwhile.
TEST_F(AccountStoreTest, AnUnregisteringAlreadySentKeepsTheTokenItRead) {
    backend.on<usermanager::UnregisterPushDeviceRequest, usermanager::UnregisterPushDeviceResponse>(
        kUserManager, "UnregisterPushDevice", [](const auto&, const auto&) {
            usermanager::UnregisterPushDeviceResponse answer;
            answer.set_success(true);
            return answer;
        });
    // Stays empty until the hook has its answer, which lets the test tell an unfinished call from
    // a failed one.
    std::optional<bool> unregistered;
    buildStore(*client, [this, &unregistered](AccountStoreHooks& hooks) {
        hooks.unregisterPush = [this, &unregistered]() -> QCoro::Task<> {
            // The wrapper hands back a failed call as a result to look at instead of an exception,
            // so the hook records false rather than throwing. The request is started here, before
            // the wait on the next line.
            auto sending = settle(client->unregisterPushDevice("push-1"));
            const auto sent = co_await std::move(sending);
            unregistered = sent.ok() && sent.value().success();
        };
    });
    signIn();
    startFrom(AuthGateStatus::authorized);

    runTask(store->logout());
    // The session is already gone when the sign-out returns, whether or not the backend has
    // answered the unregistering by then.
    EXPECT_TRUE(sessionCleared());

    // The sign-out does not wait for the hook, so the test has to keep the event loop running
    // until the answer comes in.
    ASSERT_TRUE(spinUntil([&] { return unregistered.has_value(); }));
    EXPECT_TRUE(*unregistered);
    const auto calls = backend.callsTo(kUserManager, "UnregisterPushDevice");
    ASSERT_EQ(calls.size(), 1u);
    // The token was read before the deletion, so the request is still made in the name of the
    // account that signed out.
    EXPECT_EQ(calls[0].header("authorization"), "Bearer access-1");
    EXPECT_TRUE(store->isSignedOut());
}

// The local state is cleared before anything that can fail; what fails after it is only logged.
TEST_F(AccountStoreTest, SignOutNeverFailsToItsCaller) {
    buildStore(*client, [](AccountStoreHooks& hooks) {
        hooks.unregisterPush = []() -> QCoro::Task<> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The error is therefore kept in the task and surfaces where the task is awaited, not
            // at the call of the hook.
            throw StateError("push service down");
            co_return;
        };
    });
    signIn();
    startFrom(AuthGateStatus::authorized);
    // The store is cut off only after the sign-in, which needs it to save the tokens. From here on
    // the deletion of the session fails too, so the sign-out meets two failures.
    secure->setUnreachable(true);
    LogCapture log;

    runTask(store->logout());

    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
    EXPECT_TRUE(store->isSignedOut());
    bool logged = false;
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("access-1"), std::string::npos) << "a token reached the log";
        // A match at position 0 means that the message begins with this text. What follows is the
        // error itself, which is why the line above checks every record for the token.
        logged = logged || record.message.rfind("⚠️ Failed to clear auth session during logout: ", 0) == 0;
    }
    EXPECT_TRUE(logged);
}

// A failed plan list never moves the status: the purchase list empties, the plain load keeps it.
TEST_F(AccountStoreTest, FailedPlanListsKeepTheStatus) {
    // The two loads treat a failure differently because of what they serve. The plain one returns
    // and keeps the list held, while the one for a purchase leaves nothing on offer that the
    // backend has not just confirmed.
    signIn();
    startFrom(AuthGateStatus::noSubscription);
    ASSERT_EQ(store->subscriptions().value().size(), 1u);

    backend.enqueueError(kUserManager, "ListSubscriptions", grpc::StatusCode::UNAVAILABLE, "down");
    EXPECT_EQ(runTask(store->loadSubscriptions()).size(), 1u);
    EXPECT_EQ(store->subscriptions().value().size(), 1u);

    backend.enqueueError(kUserManager, "ListSubscriptions", grpc::StatusCode::UNAVAILABLE, "down");
    // Takes the generation it works for. Passing the current one makes sure that the list is
    // emptied by the failure and that the load is not dropped as outdated.
    runTask(store->loadSubscriptionsForPurchase(store->generation()));
    EXPECT_TRUE(store->subscriptions().value().empty());
    EXPECT_EQ(store->latestSubscriptions().value().size(), 1u);
    EXPECT_EQ(store->status().value(), AuthGateStatus::noSubscription);
}

// The offered plans depend on the status, while the latest list remembers what the backend last
// sent. Becoming authorized empties the first and must leave the second with its one plan.
TEST_F(AccountStoreTest, AuthorizedOffersNoPlansButKeepsTheLatestList) {
    signIn();
    startFrom(AuthGateStatus::noSubscription);
    ASSERT_EQ(store->subscriptions().value().size(), 1u);

    answerSnapshot(snapshotOf(true));
    runTask(store->refreshSession());

    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_TRUE(store->subscriptions().value().empty());
    EXPECT_EQ(store->latestSubscriptions().value().size(), 1u);
}

TEST_F(AccountStoreTest, AnEqualAnswerIsNotPublishedAgain) {
    signIn();
    // The counters start after the sign-in and before any refresh, when the store holds no profile
    // yet, so the first answer counts as a change.
    int profiles = 0;
    int plans = 0;
    auto profileSubscription = store->profile().subscribe([&](const auto&) { ++profiles; });
    auto planSubscription = store->trafficPlan().subscribe([&](const auto&) { ++plans; });

    // Three refreshes bring the same profile. Only the first differs from what is held, so three
    // rounds give one publication.
    for (int round = 0; round < 3; ++round) {
        answerSnapshot(snapshotOf(true));
        runTask(store->refreshInBackground());
    }
    EXPECT_EQ(profiles, 1);
    // The snapshot carries no traffic fields, so its plan may equal the empty one already held.
    // Zero publications are therefore as good as one, but a second would be a repeat.
    EXPECT_LE(plans, 1);

    // A different user id is enough to make the profile unequal, which shows that the count above
    // stood still through comparison and not because publishing had stopped.
    answerSnapshot(snapshotOf(true, "user-2"));
    runTask(store->refreshInBackground());
    EXPECT_EQ(profiles, 2);
}

}  // namespace
}  // namespace zelvo
