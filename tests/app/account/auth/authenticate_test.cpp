// Sign-in through the account store against the fake backend over TLS: what a successful answer
// stores, publishes and persists; how each refusal ends; that an answer or failure of a superseded
// attempt changes nothing; and the device-limit step from the refusal to the resolved sign-in.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "app/api/errors/error_texts.h"
#include "app/api/session/token_store.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;
using Session = std::map<std::string, std::string>;
using Reply = testing::FakeReply<usermanager::AuthenticateResponse>;

// Runs store calls against queued replies and compares what each attempt leaves behind: the
// returned bool, the status, the stored session, the error text and the pending device-limit step.
// Replies are queued before the call that uses them. The tests of superseded attempts delay the
// older reply, wait until the backend has that request, finish a newer action and then await the
// older task, so the stale result arrives last. The texts below are the exact words expected in
// `sessionErrorText`.
const QString kSignInFallback = "Could not complete sign-in. Try again.";
const QString kChooseDevice = "Choose an old device to remove and continue sign-in.";
const QString kDevicesFailed = "Could not update devices. Try again.";

class AuthenticateTest : public testing::AuthFixture {
protected:
    // Gives the whole expected content of the secure store. Comparing complete maps also catches a
    // key too many or too few, and an empty `Session{}` stands for nothing stored.
    Session session(const std::string& access, const std::string& refresh, const std::string& user) const {
        return {{kAccessTokenKey, access}, {kRefreshTokenKey, refresh}, {kUserIdKey, user}};
    }
};

TEST_F(AuthenticateTest, SignInSendsThePublicRequestStoresTheSessionAndEndsSignedIn) {
    // Collects the statuses published after subscribing; the current value is not replayed, so the
    // starting `loading` does not appear in the list.
    std::vector<AuthGateStatus> statuses;
    auto subscription = store->status().subscribe([&](AuthGateStatus s) { statuses.push_back(s); });
    auto answer = testing::signedInAnswer("access-1", "refresh-1", "user-1");
    (*answer.mutable_attrs())["google_email"] = "NO-EMAIL@ZELVO.INVALID";
    (*answer.mutable_attrs())["name"] = "  Anna ";
    answerSignIn(answer);
    answerSnapshot("user-1");

    EXPECT_TRUE(runTask(store->signInWithEmailCode("123456", "a@b.test")));

    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    // The store starts in `loading`, so the sign-in's `loading` publishes nothing new.
    EXPECT_EQ(statuses, (std::vector<AuthGateStatus>{AuthGateStatus::checkingSubscription, AuthGateStatus::authorized}));
    EXPECT_EQ(storedSession(), session("access-1", "refresh-1", "user-1"));
    // Both `google_email` and `name` came with the answer: the name wins and is trimmed, so "
    // Anna " becomes "Anna". The same label is written to the preferences.
    EXPECT_EQ(store->identityLabel(), "Anna");
    EXPECT_EQ(store->authMethod(), "email_otp");
    EXPECT_EQ(preferences->getString("auth_identity"), "Anna");
    EXPECT_EQ(preferences->getString("auth_method"), "email_otp");
    // The order counts here: payments are reset before the login is logged.
    EXPECT_EQ(events, (std::vector<std::string>{"resetPayments", "login:email_otp"}));

    const auto calls = backend.callsTo(kUserManager, "Authenticate");
    // Fatal on a mismatch, because `calls[0]` is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].metadata.count("authorization"), 0u) << "a sign-in is a public call";
    usermanager::AuthenticateRequest sent;
    ASSERT_TRUE(sent.ParseFromString(calls[0].requestBytes));
    EXPECT_EQ(sent.method(), usermanager::AUTH_METHOD_EMAIL_CODE);
    EXPECT_EQ(sent.email(), "a@b.test");
    EXPECT_EQ(sent.code(), "123456");
    EXPECT_FALSE(sent.has_login());
    EXPECT_EQ(sent.client_device_id().size(), 32u);
    EXPECT_EQ(sent.client_device_name(), "Mac");
    EXPECT_EQ(sent.client_platform(), "macos");
}

// Registration and sign-in with one method send the same request; only the label differs.
TEST_F(AuthenticateTest, RegistrationSendsTheSignInRequest) {
    // Two refusals are enough, as the test looks at the requests alone; a refused attempt asks for
    // no snapshot, and the store accepts another attempt after it.
    for (int i = 0; i < 2; ++i) answerSignIn(testing::refusedAnswer("invalid_credentials"));
    runTask(store->signInWithLoginPassword("alice", " pw "));
    runTask(store->registerWithLoginPassword(std::nullopt, std::nullopt, "alice", " pw "));
    const auto calls = backend.callsTo(kUserManager, "Authenticate");
    ASSERT_EQ(calls.size(), 2u);
    // Comparing raw bytes covers the device fields too, so the device id has to stay the same from
    // one attempt to the next.
    EXPECT_EQ(calls[0].requestBytes, calls[1].requestBytes);
    usermanager::AuthenticateRequest sent;
    ASSERT_TRUE(sent.ParseFromString(calls[0].requestBytes));
    // The password goes out with its blanks, unlike the display name, which is trimmed.
    EXPECT_EQ(sent.password(), " pw ");
    EXPECT_FALSE(sent.has_email());
}

TEST_F(AuthenticateTest, RefusalsStoreNothingAndLeaveTheirText) {
    struct Case {
        const char* name;
        usermanager::AuthenticateResponse answer;
        std::optional<QString> text;  // none: the sign-in table's text for the code
        bool pending;
    };
    // The answer says success but carries an empty access token; the store has to treat that as a
    // failed sign-in, even though a refresh token and a user id are present.
    auto noToken = testing::signedInAnswer("", "refresh-1", "user-1");
    // The code still says the device limit was exceeded, but without a usable ticket there is
    // nothing to send back, so no step may open.
    auto blankTicket = testing::deviceLimitAnswer("  ");
    auto noState = testing::deviceLimitAnswer();
    noState.clear_device_limit_state();
    const Case cases[] = {
        {"success without a token", noToken, kSignInFallback, false},
        {"wrong credentials", testing::refusedAnswer("invalid_credentials"), std::nullopt, false},
        {"device limit with a blank ticket", blankTicket, std::nullopt, false},
        {"device limit without a state", noState, std::nullopt, false},
        {"device limit", testing::deviceLimitAnswer(), kChooseDevice, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // No snapshot is queued, since none of these cases may get as far as asking for one; the
        // count of 0 below confirms it.
        answerSignIn(c.answer);
        EXPECT_FALSE(runTask(store->signInWithRecoveryPhrase("one two three")));
        EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
        EXPECT_EQ(storedSession(), Session{});
        // Where a case has no text of its own, the expectation comes from the same table the store
        // uses, looked up by the answer's code and message.
        EXPECT_EQ(store->sessionErrorText(),
                  c.text.value_or(signInErrorMessage(c.answer.error_code(), c.answer.message())));
        // The pending step and the device list appear together or not at all, so a screen never
        // has one without the other.
        EXPECT_EQ(store->pendingDeviceLimit().value().has_value(), c.pending);
        EXPECT_EQ(store->deviceLimitState().value().has_value(), c.pending);
        EXPECT_EQ(backend.callsTo(testing::kXrayManager, "GetClientAppSnapshot").size(), 0u);
        if (c.pending) {
            const auto& pending = *store->pendingDeviceLimit().value();
            EXPECT_EQ(pending.deviceLimitTicket, "ticket-1");
            EXPECT_EQ(pending.authMethod, "seed_phrase");
            // A recovery phrase comes with no e-mail or login, so the method's name serves as the
            // identity and the words themselves are not kept there.
            EXPECT_EQ(pending.identity, "seed_phrase");
            // The store began in `loading`, yet the status to go back to is `unauthenticated`;
            // restoring `loading` would leave the gate waiting.
            EXPECT_EQ(pending.statusToRestore, AuthGateStatus::unauthenticated);
            EXPECT_FALSE(pending.reauthentication);
        }
    }
}

// The answer of a sign-in that a sign-out or a newer sign-in superseded arrives last: it is neither
// stored nor applied.
TEST_F(AuthenticateTest, SupersededSignInLeavesTheSecureStoreUnchanged) {
    enum class Newer { signOut, signIn };
    for (Newer newer : {Newer::signOut, Newer::signIn}) {
        SCOPED_TRACE(newer == Newer::signOut ? "sign-out" : "sign-in");
        restart();
        // The 400 ms delay holds this answer back while the newer action runs to its end.
        answerSignIn(Reply(testing::signedInAnswer("access-old", "refresh-old", "user-old")).withDelay(400ms));
        auto older = store->signInWithLoginPassword("old", "pw");
        // The task runs from the moment it is created. Waiting for the request here makes sure it
        // has taken the delayed reply; otherwise the newer sign-in could take it from the queue
        // instead.
        ASSERT_TRUE(backend.server().waitForCalls(1));
        // Stays empty for the sign-out, which must leave no tokens behind.
        Session expected;
        if (newer == Newer::signOut) {
            runTask(store->logout());
        } else {
            answerSignIn(testing::signedInAnswer("access-new", "refresh-new", "user-new"));
            answerSnapshot("user-new");
            ASSERT_TRUE(runTask(store->signInWithLoginPassword("new", "pw")));
            expected = session("access-new", "refresh-new", "user-new");
        }
        // Read after the newer action is done and before the older one ends, so a change between
        // the two can be put down to the older answer.
        const AuthGateStatus statusBefore = store->status().value();

        EXPECT_FALSE(runTask(std::move(older)));
        EXPECT_EQ(storedSession(), expected);
        EXPECT_EQ(store->status().value(), statusBefore);
        // The token held in memory has to agree with the stored one: gone after a sign-out, the
        // newer one after a newer sign-in.
        EXPECT_EQ(client->cachedAccessToken(),
                  newer == Newer::signOut ? std::nullopt : std::optional<std::string>("access-new"));
    }
}

TEST_F(AuthenticateTest, LateFailureOfAnOlderSignInLeavesTheNewerOne) {
    // The same race as above, but the older attempt ends in an error, which would otherwise set
    // `unauthenticated` and a text over a finished sign-in.
    backend.enqueueError(kUserManager, "Authenticate", grpc::StatusCode::UNAVAILABLE, "down", 400ms);
    auto older = store->signInWithLoginPassword("old", "pw");
    ASSERT_TRUE(backend.server().waitForCalls(1));
    answerSignIn(testing::signedInAnswer("access-new", "refresh-new", "user-new"));
    answerSnapshot("user-new");
    ASSERT_TRUE(runTask(store->signInWithLoginPassword("new", "pw")));

    EXPECT_FALSE(runTask(std::move(older)));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->sessionErrorText(), std::nullopt);
}

TEST_F(AuthenticateTest, TransportFailureEndsTheAttemptWithTheFallbackText) {
    // The transport's own detail, "connection refused", must not reach the user; the fallback text
    // is expected in its place.
    backend.enqueueError(kUserManager, "Authenticate", grpc::StatusCode::UNAVAILABLE, "connection refused");
    EXPECT_FALSE(runTask(store->signInWithEmailCode("1", "a@b.test")));
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
    EXPECT_EQ(store->sessionErrorText(), kSignInFallback);
    EXPECT_EQ(storedSession(), Session{});
}

// ---- the device-limit step ---------------------------------------------------------------------

TEST_F(AuthenticateTest, ResolvingTheDeviceLimitSendsTheChoiceAndSignsIn) {
    answerSignIn(testing::deviceLimitAnswer());
    ASSERT_FALSE(runTask(store->signInWithRecoveryPhrase("one two three")));
    // No attributes come with this answer and the method was a recovery phrase, so the label is
    // built from the user id: "7" gives the "#7" expected below.
    auto resolved = testing::signedInAnswer("access-1", "refresh-1", "7");
    // A state without devices, unlike the three of the refusal. Finding 0 devices afterwards shows
    // that the store took over this newer state instead of keeping the old list.
    usermanager::DeviceLimitState after;
    after.set_effective_limit(2);
    *resolved.mutable_device_limit_state() = after;
    answerResolve(resolved);
    answerSnapshot("7");

    EXPECT_TRUE(runTask(store->resolveDeviceLimit("device-old")));

    const auto calls = backend.callsTo(kUserManager, "ResolveDeviceLimit");
    ASSERT_EQ(calls.size(), 1u);
    usermanager::ResolveDeviceLimitRequest sent;
    ASSERT_TRUE(sent.ParseFromString(calls[0].requestBytes));
    // The ticket is the one remembered from the refusal; the caller passes nothing but the id of
    // the device to remove.
    EXPECT_EQ(sent.device_limit_ticket(), "ticket-1");
    EXPECT_EQ(sent.remove_device_id(), "device-old");
    EXPECT_EQ(sent.client_device_name(), "Mac");
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    // The step is closed, while the device list stays available with its new content.
    EXPECT_EQ(store->pendingDeviceLimit().value(), std::nullopt);
    EXPECT_EQ(store->deviceLimitState().value()->devices_size(), 0);
    EXPECT_EQ(storedSession(), session("access-1", "refresh-1", "7"));
    EXPECT_EQ(store->identityLabel(), "Профиль #7");
    // The login is logged under the method that started the attempt, carried across the step by
    // the pending entry.
    EXPECT_EQ(events.back(), "login:seed_phrase");
}

TEST_F(AuthenticateTest, FailedResolutionKeepsTheStepOrReplacesIt) {
    struct Case {
        const char* name;
        Reply reply;
        QString text;
        // The ticket that must be pending after the failed resolution: "ticket-1" if the step is
        // kept, "ticket-2" if a new refusal replaced it.
        std::string pendingTicket;
    };
    // A rejected ticket does not close the step either: "ticket-1" stays pending and the text
    // speaks of the devices. A lost connection gives the general sign-in text, and a fresh limit
    // refusal brings its own ticket and asks for a choice again.
    const Case cases[] = {
        {"transport failure", Reply::error(grpc::StatusCode::UNAVAILABLE, "down"),
         kSignInFallback, "ticket-1"},
        {"stale ticket", testing::refusedAnswer("device_limit_ticket_invalid"), kDevicesFailed, "ticket-1"},
        {"a new refusal", testing::deviceLimitAnswer("ticket-2"), kChooseDevice, "ticket-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Each case has to open the step first, because `restart` left a store with nothing
        // pending.
        answerSignIn(testing::deviceLimitAnswer());
        ASSERT_FALSE(runTask(store->signInWithEmailCode("1", "a@b.test")));
        answerResolve(c.reply);
        EXPECT_FALSE(runTask(store->resolveDeviceLimit("device-old")));
        EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
        EXPECT_EQ(store->sessionErrorText(), c.text);
        ASSERT_TRUE(store->pendingDeviceLimit().value().has_value());
        EXPECT_EQ(store->pendingDeviceLimit().value()->deviceLimitTicket, c.pendingTicket);
        EXPECT_EQ(storedSession(), Session{});
    }
    // With no step open the call returns false on its own, without a request to the backend.
    restart();
    EXPECT_FALSE(runTask(store->resolveDeviceLimit("device-old"))) << "nothing pending";
    EXPECT_EQ(backend.callsTo(kUserManager, "ResolveDeviceLimit").size(), 0u);
}

// A re-authentication refused at the limit keeps the status it had, and its resolution signs in again
// without a login event.
TEST_F(AuthenticateTest, ReauthenticationAtTheLimitRestoresTheStatus) {
    // The session that existed before the re-authentication. The refusal is then handed straight
    // to `applyResumedSession`, so no `Authenticate` reply is queued.
    storeTokens("access-1", "refresh-1", "user-2");
    EXPECT_FALSE(runTask(store->applyResumedSession("login_password", "alice", AuthGateStatus::noSubscription,
                                                    testing::deviceLimitAnswer())));
    EXPECT_EQ(store->status().value(), AuthGateStatus::noSubscription);
    ASSERT_TRUE(store->pendingDeviceLimit().value().has_value());
    EXPECT_TRUE(store->pendingDeviceLimit().value()->reauthentication);
    EXPECT_EQ(store->pendingDeviceLimit().value()->statusToRestore, AuthGateStatus::noSubscription);

    answerResolve(testing::signedInAnswer("access-2", "refresh-2", "user-2"));
    answerSnapshot("user-2");
    EXPECT_TRUE(runTask(store->resolveDeviceLimit("device-old")));
    // The answer carries no attributes, so the method and the label can only come from what the
    // pending step remembered.
    EXPECT_EQ(store->authMethod(), "login_password");
    EXPECT_EQ(store->identityLabel(), "alice");
    // An empty list also means that payments were not reset.
    EXPECT_TRUE(events.empty()) << "no login event for a re-authentication";
}

// Like a sign-in, a resolution supersedes the attempts before it (an older sign-in answering late
// stores nothing) and is superseded by those after it (its late failure leaves the newer sign-in).
TEST_F(AuthenticateTest, AResolutionSupersedesOlderAttemptsAndYieldsToNewerOnes) {
    answerSignIn(testing::deviceLimitAnswer());
    ASSERT_FALSE(runTask(store->signInWithEmailCode("1", "a@b.test")));
    answerSignIn(Reply(testing::signedInAnswer("access-old", "refresh-old", "user-old")).withDelay(400ms));
    auto older = store->signInWithLoginPassword("old", "pw");
    // The refused sign-in was call 1, so the older sign-in is call 2. Starting it did not drop the
    // pending step, which the resolution below still needs.
    ASSERT_TRUE(backend.server().waitForCalls(2));
    answerResolve(testing::signedInAnswer("access-1", "refresh-1", "user-1"));
    answerSnapshot("user-1");
    EXPECT_TRUE(runTask(store->resolveDeviceLimit("device-old")));
    EXPECT_FALSE(runTask(std::move(older)));
    EXPECT_EQ(storedSession(), session("access-1", "refresh-1", "user-1"));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);

    // The reverse order: now the resolution is the slow one. The restart sets the call count back,
    // so 2 again means the refusal plus the request in flight.
    restart();
    answerSignIn(testing::deviceLimitAnswer());
    ASSERT_FALSE(runTask(store->signInWithEmailCode("1", "a@b.test")));
    answerResolve(Reply::error(grpc::StatusCode::UNAVAILABLE, "down").withDelay(400ms));
    auto resolving = store->resolveDeviceLimit("device-old");
    ASSERT_TRUE(backend.server().waitForCalls(2));
    answerSignIn(testing::signedInAnswer("access-new", "refresh-new", "user-new"));
    answerSnapshot("user-new");
    ASSERT_TRUE(runTask(store->signInWithLoginPassword("new", "pw")));
    EXPECT_FALSE(runTask(std::move(resolving)));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    // The late failure would have left the fallback text here had it been applied.
    EXPECT_EQ(store->sessionErrorText(), std::nullopt);
    EXPECT_EQ(storedSession(), session("access-new", "refresh-new", "user-new"));
}

TEST_F(AuthenticateTest, ResolutionSupersededBySignOutStoresNothing) {
    answerSignIn(testing::deviceLimitAnswer());
    ASSERT_FALSE(runTask(store->signInWithEmailCode("1", "a@b.test")));
    // A successful answer that comes too late: its tokens must not bring back a session the user
    // has just ended, neither in the secure store nor in the client's memory.
    answerResolve(Reply(testing::signedInAnswer("access-1", "refresh-1", "user-1")).withDelay(400ms));
    auto resolving = store->resolveDeviceLimit("device-old");
    ASSERT_TRUE(backend.server().waitForCalls(2));
    runTask(store->logout());

    EXPECT_FALSE(runTask(std::move(resolving)));
    EXPECT_EQ(storedSession(), Session{});
    EXPECT_EQ(client->cachedAccessToken(), std::nullopt);
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
}

}  // namespace
}  // namespace zelvo
