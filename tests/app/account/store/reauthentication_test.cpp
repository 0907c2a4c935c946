// Re-authentication of the signed-in account by every method, against the fake backend over TLS: the
// request sent, the labels kept, the gate status left alone while the request runs, refusals and
// superseded attempts, and an answer for another account refused with the session and the secure
// store as they were.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/account/auth/authenticate_request.h"
#include "app/api/errors/error_texts.h"
#include "app/api/session/token_store.h"
#include "engine/core/errors.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;
using Session = std::map<std::string, std::string>;
using Reply = testing::FakeReply<usermanager::AuthenticateResponse>;

// Runs the re-authentication coroutines of AccountStore against a backend that replies from a
// queue, then compares what is left behind: stored tokens, the cached token, labels, error text
// and status changes. A test starts from the user-1 session that signIn() builds, queues the
// sign-in answer and, where success is expected, an account snapshot, and drives the task with
// runTask(). Answers are queued before the call they serve. Loops whose passes change the session
// rebuild it with restart() and signIn(), so that one method's result cannot leak into the next.
const QString kAnotherAccount =
    "These sign-in details belong to another account. Use the details of the account you are signed in to.";
// Expected when neither the user id nor the "user.id" attribute of an answer holds more than
// blanks. An id that is present but different gives kAnotherAccount instead.
const QString kUnproven = "Could not confirm that these sign-in details belong to the account you are signed in to.";

// The tests compare this map with storedSession() as a whole, so a missing key, an additional key
// or a token mixed from two sessions fails the check.
Session session(const std::string& access, const std::string& refresh, const std::string& user) {
    return {{kAccessTokenKey, access}, {kRefreshTokenKey, refresh}, {kUserIdKey, user}};
}

// The challenge is already confirmed, so the store can go straight to the exchange. The optional
// is passed on as it is, which keeps "no user name" and "an empty user name" apart: they lead to
// different labels.
TelegramAuthChallenge challengeOf(std::optional<std::string> username) {
    TelegramAuthChallenge challenge;
    challenge.challengeId = "challenge-1";
    challenge.challengeSecret = "secret-1";
    challenge.phase = TelegramAuthChallengePhase::confirmed;
    challenge.telegramUsername = std::move(username);
    return challenge;
}

// One way to re-authenticate: how to start it, the call it makes, and what it is remembered by.
struct Method {
    const char* name;
    // The store arrives as an argument because signIn() replaces it with a new object; a reference
    // captured when the table was built would dangle.
    std::function<QCoro::Task<bool>(AccountStore&)> run;
    // Used both to queue the answer and to look up the recorded calls, so it has to be the call
    // that `run` really makes.
    const char* call;
    const char* label;
    std::string identityLabel;  // the label kept after an answer without attributes
};

// The order is part of the contract: RequestsCarryTheMethodsFields reads the recorded calls by
// position and StatusStaysAuthorizedWhileTheRequestRuns takes entry 1 as login and password. The
// recovery phrase itself never becomes a label, so its row expects one made from the user id,
// "Профиль #user-1". Google expects the dialog's e-mail without its outer blanks.
std::vector<Method> methods() {
    return {
        {"e-mail code", [](AccountStore& s) { return s.reauthenticateWithEmailCode("123456", "anna@mail.test"); },
         "Authenticate", "email_otp", "anna@mail.test"},
        {"login and password", [](AccountStore& s) { return s.reauthenticateWithLoginPassword("alice", " pw "); },
         "Authenticate", "login_password", "alice"},
        {"recovery phrase", [](AccountStore& s) { return s.reauthenticateWithRecoveryPhrase("one two three"); },
         "Authenticate", "seed_phrase", "Профиль #user-1"},
        {"Google", [](AccountStore& s) { return s.reauthenticateWithGoogle(); }, "Authenticate", "google_sso",
         "g@mail.test"},
        {"Apple", [](AccountStore& s) { return s.reauthenticateWithApple(); }, "Authenticate", "apple_sso", "Apple"},
        {"Telegram", [](AccountStore& s) { return s.reauthenticateWithTelegram(challengeOf("tg_anna")); },
         "ExchangeTelegramAuthChallenge", "telegram", "tg_anna"},
    };
}

class ReauthenticationTest : public testing::AuthFixture {
protected:
    // signIn() dereferences the inherited client and xray, so the base set-up has to come first.
    void SetUp() override {
        AuthFixture::SetUp();
        signIn();
    }

    // A store whose Apple and Google dialogs answer as `google` and `apple` say, signed in as user-1
    // by e-mail and authorized.
    void signIn(const std::string& storedUser = "user-1") {
        AccountStoreHooks hooks;
        // Sign-in events land in `events`; the tests that expect it empty prove that a
        // re-authentication is not logged as a login.
        hooks.logLogin = [this](const std::string& method) { events.push_back("login:" + method); };
        // The flag is read when the dialog is requested, not when the hook is made, so a test may
        // set it after signIn(). The captured `this` lives in the lambda and not in the coroutine
        // frame; the body never suspends, so it does not depend on the lambda living longer than
        // the call.
        hooks.requestGoogleIdentity = [this]() -> QCoro::Task<GoogleIdentity> {
            if (googleCancels) throw PlatformError("canceled", "the user closed the dialog");
            co_return GoogleIdentity{.idToken = "google-token", .subject = "g-subject", .email = " g@mail.test "};
        };
        hooks.requestAppleIdentity = [this]() -> QCoro::Task<AppleIdentity> {
            // The code differs from the one Google throws, "canceled"; both have to be recognised
            // as the user's own cancellation and not as a failure.
            if (appleCancels) throw PlatformError("authorization/canceled", "the user closed the dialog");
            // No e-mail is given here, which is why the Apple row expects the plain label "Apple".
            co_return AppleIdentity{.identityToken = "apple-token", .rawNonce = "nonce-1", .userIdentifier = "a-subject"};
        };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, hooks});
        // Tokens and the snapshot answer must be in place before restoreSession(), which brings
        // the store to `authorized` from them.
        storeTokens("access-1", "refresh-1", storedUser);
        store->setIdentityLabel("anna@mail.test");
        store->setAuthMethod("email_otp");
        // The profile is user-1 even when `storedUser` is empty. The rows without a stored id rely
        // on this: the profile is then what the answer's user is compared with.
        answerSnapshot("user-1");
        runTask(store->restoreSession());
        // A failed ASSERT leaves this helper, not the test that called it, so the test body would
        // still go on after the failure.
        ASSERT_EQ(store->status().value(), AuthGateStatus::authorized);
        // Set again after the restore, so the starting labels that expectSessionKept() compares
        // are known whatever the restore did to them.
        store->setIdentityLabel("anna@mail.test");
        store->setAuthMethod("email_otp");
        // The calls and status changes of the sign-in itself are dropped, and the subscription is
        // made last. From here on the counts and `statuses` describe the re-authentication alone.
        backend.server().clearCalls();
        statuses.clear();
        subscription = store->status().subscribe([this](AuthGateStatus s) { statuses.push_back(s); });
    }

    void answer(const Method& method, Reply reply) {
        backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, method.call, std::move(reply));
    }

    // The session, labels and status of the signed-in user-1, untouched.
    void expectSessionKept() {
        // Holds for a signIn() with the default user. The secure store and the client's cached
        // token are checked separately, because either one could be replaced without the other.
        EXPECT_EQ(storedSession(), session("access-1", "refresh-1", "user-1"));
        EXPECT_EQ(client->cachedAccessToken(), std::optional<std::string>("access-1"));
        EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
        EXPECT_EQ(store->identityLabel(), "anna@mail.test");
        EXPECT_EQ(store->authMethod(), "email_otp");
        // An accepted answer is followed by an account refresh; zero snapshot calls show that a
        // refused one did not start it.
        EXPECT_EQ(backend.callsTo(testing::kXrayManager, "GetClientAppSnapshot").size(), 0u);
    }

    bool googleCancels = false;
    bool appleCancels = false;
    std::vector<AuthGateStatus> statuses;
    Subscription subscription;
};

TEST_F(ReauthenticationTest, EachMethodSendsItsRequestAndKeepsTheSignInLabel) {
    for (const Method& method : methods()) {
        SCOPED_TRACE(method.name);
        // The previous pass left access-2 and another method's labels behind, so the starting
        // state is built anew.
        restart();
        signIn();
        answer(method, testing::signedInAnswer("access-2", "refresh-2", "user-1"));
        // Queued for the refresh that follows an accepted answer; the status passes through
        // `checkingSubscription` while it runs.
        answerSnapshot("user-1");

        EXPECT_TRUE(runTask(method.run(*store)));

        EXPECT_EQ(storedSession(), session("access-2", "refresh-2", "user-1"));
        EXPECT_EQ(store->authMethod(), method.label);
        EXPECT_EQ(store->identityLabel(), method.identityLabel);
        // The labels are checked in the preferences as well as in the store, since the accepted
        // method and identity must also be saved there.
        EXPECT_EQ(preferences->getString("auth_method"), method.label);
        EXPECT_EQ(preferences->getString("auth_identity"), method.identityLabel);
        // Only the account refresh after the answer moves the status; no `loading`, no login event.
        EXPECT_EQ(statuses, (std::vector<AuthGateStatus>{AuthGateStatus::checkingSubscription,
                                                         AuthGateStatus::authorized}));
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(store->sessionErrorText(), std::nullopt);
        // One accepted answer means one request: a repeated call would fail here.
        ASSERT_EQ(backend.callsTo(kUserManager, method.call).size(), 1u);
    }

}

TEST_F(ReauthenticationTest, RequestsCarryTheMethodsFields) {
    const auto all = methods();
    // Refusals leave the session alone, so all six methods can run on one store without a restart
    // or a snapshot. The queued answers are identical, so it does not matter which method receives
    // which.
    for (const Method& method : all) answer(method, testing::refusedAnswer("invalid_credentials"));
    for (const Method& method : all) runTask(method.run(*store));

    const auto calls = backend.callsTo(kUserManager, "Authenticate");
    // Five of the six methods share this call; Telegram has its own, checked below. ASSERT stops
    // the test before the indexes are used on a shorter list.
    ASSERT_EQ(calls.size(), 5u);
    const auto email = calls[0].requestAs<usermanager::AuthenticateRequest>();
    EXPECT_EQ(email.method(), usermanager::AUTH_METHOD_EMAIL_CODE);
    EXPECT_EQ(email.email(), "anna@mail.test");
    EXPECT_EQ(email.code(), "123456");
    const auto password = calls[1].requestAs<usermanager::AuthenticateRequest>();
    EXPECT_EQ(password.method(), usermanager::AUTH_METHOD_LOGIN_PASSWORD);
    EXPECT_EQ(password.login(), "alice");
    // The blanks around the password survive: they may be part of it, so trimming would change the
    // credentials.
    EXPECT_EQ(password.password(), " pw ");
    const auto phrase = calls[2].requestAs<usermanager::AuthenticateRequest>();
    EXPECT_EQ(phrase.method(), usermanager::AUTH_METHOD_SEED_PHRASE);
    EXPECT_EQ(phrase.seed_phrase(), "one two three");
    const auto google = calls[3].requestAs<usermanager::AuthenticateRequest>();
    EXPECT_EQ(google.method(), usermanager::AUTH_METHOD_SSO);
    EXPECT_EQ(google.sso_provider(), "google");
    EXPECT_EQ(google.sso_identity_token(), "google-token");
    const auto apple = calls[4].requestAs<usermanager::AuthenticateRequest>();
    EXPECT_EQ(apple.sso_provider(), "apple");
    EXPECT_EQ(apple.sso_nonce(), "nonce-1");
    for (const auto& call : calls) {
        // The store holds access-1 at this moment, so the missing header shows that the token is
        // left out on purpose and not for want of one.
        EXPECT_EQ(call.header("authorization"), std::nullopt) << "a sign-in request is public";
        EXPECT_EQ(call.requestAs<usermanager::AuthenticateRequest>().client_device_name(), "Mac");
    }
    const auto exchange = backend.callsTo(kUserManager, "ExchangeTelegramAuthChallenge");
    ASSERT_EQ(exchange.size(), 1u);
    const auto telegram = exchange[0].requestAs<usermanager::ExchangeTelegramAuthChallengeRequest>();
    EXPECT_EQ(telegram.challenge_id(), "challenge-1");
    EXPECT_EQ(telegram.challenge_secret(), "secret-1");
}

TEST_F(ReauthenticationTest, StatusStaysAuthorizedWhileTheRequestRuns) {
    // The answer comes after 300 ms and the status is examined after a spin of about 100 ms, so
    // the request is still open when the checks run.
    answer(methods()[1], Reply(testing::signedInAnswer("access-2", "refresh-2", "user-1")).withDelay(300ms));
    answerSnapshot("user-1");
    auto running = store->reauthenticateWithLoginPassword("alice", "pw");
    // Waiting until the server has the request matters: checked earlier, the status could look
    // right simply because nothing had been sent.
    ASSERT_TRUE(backend.server().waitForCalls(1));
    testing::spinFor(100ms);
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(runTask(std::move(running)));
}

TEST_F(ReauthenticationTest, RefusalsAndFailuresKeepTheSessionAndLeaveTheirText) {
    for (const Method& method : methods()) {
        SCOPED_TRACE(method.name);
        restart();
        signIn();
        answer(method, testing::refusedAnswer("invalid_credentials"));
        EXPECT_FALSE(runTask(method.run(*store)));
        EXPECT_EQ(store->sessionErrorText(), signInErrorMessage("invalid_credentials", ""));
        expectSessionKept();
        EXPECT_TRUE(statuses.empty()) << "the gate status never left `authorized`";

        // The second failure is one of transport and runs on the same store, which is possible
        // because the refusal before it left the session whole. Only the presence of a text is
        // checked here, not its wording.
        backend.enqueueError(kUserManager, method.call, grpc::StatusCode::UNAVAILABLE, "down");
        EXPECT_FALSE(runTask(method.run(*store)));
        EXPECT_TRUE(store->sessionErrorText().has_value());
        expectSessionKept();
        EXPECT_TRUE(statuses.empty());
    }
}

// A sign-out while the request runs owns the account: the late answer is neither stored nor applied.
TEST_F(ReauthenticationTest, SupersededAttemptStoresNothing) {
    for (const Method& method : methods()) {
        SCOPED_TRACE(method.name);
        restart();
        signIn();
        // The delay leaves time to sign out between the arrival of the request and its answer.
        answer(method, Reply(testing::signedInAnswer("access-2", "refresh-2", "user-1")).withDelay(300ms));
        auto running = method.run(*store);
        ASSERT_TRUE(backend.server().waitForCalls(1));
        // The sign-out finishes first. The open task must still complete and return false, without
        // an error text, because being superseded is not a failure to show to the user.
        runTask(store->logout());

        EXPECT_FALSE(runTask(std::move(running)));
        EXPECT_EQ(storedSession(), Session{});
        EXPECT_EQ(client->cachedAccessToken(), std::nullopt);
        EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
        EXPECT_EQ(store->sessionErrorText(), std::nullopt);
    }
}

TEST_F(ReauthenticationTest, CancelledProviderDialogSendsNothingAndShowsNoError) {
    googleCancels = true;
    appleCancels = true;
    EXPECT_FALSE(runTask(store->reauthenticateWithGoogle()));
    EXPECT_TRUE(store->ssoCancelled());
    EXPECT_FALSE(runTask(store->reauthenticateWithApple()));
    EXPECT_TRUE(store->ssoCancelled());
    EXPECT_EQ(store->sessionErrorText(), std::nullopt);
    // The dialog comes before the request, so a cancelled one leaves the server with no calls of
    // any kind.
    EXPECT_TRUE(backend.server().calls().empty());
    expectSessionKept();
    EXPECT_TRUE(statuses.empty());
}

// The Telegram user name is the identity as the challenge gives it, empty included; "Telegram" only
// when the challenge has none.
TEST_F(ReauthenticationTest, TelegramIdentityIsTheUserNameAsGiven) {
    struct Case {
        std::optional<std::string> username;
        std::string label;
    };
    // An empty name counts as given but is no usable label, so the user id of the answer supplies
    // it: "Профиль #user-1". Without a name the word "Telegram" takes the place of the identity.
    const Case cases[] = {{"tg_anna", "tg_anna"}, {"", "Профиль #user-1"}, {std::nullopt, "Telegram"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username.value_or("(none)"));
        // No restart is needed between passes: the answers name user-1, so the session stays with
        // the same account and the next exchange is accepted too.
        backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "ExchangeTelegramAuthChallenge",
                                                           testing::signedInAnswer("access-2", "", "user-1"));
        answerSnapshot("user-1");
        EXPECT_TRUE(runTask(store->reauthenticateWithTelegram(challengeOf(c.username))));
        EXPECT_EQ(store->identityLabel(), c.label);
        EXPECT_EQ(store->authMethod(), "telegram");
    }
}

// ---- the same account --------------------------------------------------------------------------

// Another account's credentials succeed at the backend; the answer must not replace the session.
TEST_F(ReauthenticationTest, AnotherAccountsAnswerIsRefusedWithTheSecureStoreUnchanged) {
    for (const Method& method : methods()) {
        SCOPED_TRACE(method.name);
        restart();
        signIn();
        const auto before = storedSession();
        // The answer is a complete, successful one with its own tokens and a login, which would
        // become the label if any part of it were applied.
        auto other = testing::signedInAnswer("access-other", "refresh-other", "user-2");
        (*other.mutable_attrs())["user.login"] = "mallory";
        answer(method, other);

        EXPECT_FALSE(runTask(method.run(*store)));

        EXPECT_EQ(storedSession(), before);
        EXPECT_EQ(client->cachedUserId(), std::optional<std::string>("user-1"));
        // signIn() sets the label on the store without saving it here, so a value under this key
        // could only come from the refused answer.
        EXPECT_EQ(preferences->getString("auth_identity"), std::nullopt);
        EXPECT_EQ(store->sessionErrorText(), kAnotherAccount);
        expectSessionKept();
        EXPECT_TRUE(statuses.empty());
    }
}

// The user id is the answer's `user_id`, else its "user.id" attribute; an answer that names no user,
// or a session without a user, proves nothing and is refused too.
TEST_F(ReauthenticationTest, OnlyAnAnswerNamingTheSignedInUserIsKept) {
    struct Case {
        const char* name;
        std::string storedUser;  // "" : the session has no stored user id
        std::string answerUserId;
        // Absent and blank are separate inputs: with no value the attribute is not added at all,
        // while "  " is added and must still count as no user.
        std::optional<std::string> attributeUserId;
        std::optional<QString> refusal;  // none: accepted
    };
    // Ids are trimmed and then compared exactly, so " user-1 " matches and "USER-1" does not. The
    // attribute is consulted when the answer's own id is blank; in the row with user-2 as id and
    // user-1 as attribute the id decides, and the answer is refused.
    const Case cases[] = {
        {"same id", "user-1", "user-1", std::nullopt, std::nullopt},
        {"same id with blanks", "user-1", " user-1 ", std::nullopt, std::nullopt},
        {"same id from the attribute", "user-1", "", "user-1", std::nullopt},
        {"another id in the attribute", "user-1", "", "user-2", kAnotherAccount},
        {"the answer's own id wins over the attribute", "user-1", "user-2", "user-1", kAnotherAccount},
        {"ids differ only in case", "user-1", "USER-1", std::nullopt, kAnotherAccount},
        {"the answer names no user", "user-1", "", std::nullopt, kUnproven},
        {"a blank user id", "user-1", "  ", "  ", kUnproven},
        {"no stored id: the profile's id", "", "user-1", std::nullopt, std::nullopt},
        {"no stored id: another than the profile's", "", "user-2", std::nullopt, kAnotherAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        signIn(c.storedUser);
        const auto before = storedSession();
        // Built without a user, so the id and the attribute come from the row alone.
        auto reply = testing::signedInAnswer("access-2", "refresh-2", "");
        if (!c.answerUserId.empty()) reply.set_user_id(c.answerUserId);
        if (c.attributeUserId) (*reply.mutable_attrs())["user.id"] = *c.attributeUserId;
        answerSignIn(reply);
        // Accepted rows go on to the account refresh and need a snapshot to read; refused rows
        // stop before it.
        if (!c.refusal) answerSnapshot("user-1");

        const bool done = runTask(store->reauthenticateWithRecoveryPhrase("one two three"));

        EXPECT_EQ(done, !c.refusal);
        if (c.refusal) {
            EXPECT_EQ(storedSession(), before);
            EXPECT_EQ(store->sessionErrorText(), *c.refusal);
            EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
        } else {
            // The new access token is enough to show that the answer was stored, whichever way the
            // row supplied the user id.
            EXPECT_EQ(storedSession().at(kAccessTokenKey), "access-2");
            EXPECT_EQ(store->sessionErrorText(), std::nullopt);
        }
    }
}

// An ordinary sign-in is a new session: it may be any account.
TEST_F(ReauthenticationTest, OrdinarySignInMayChangeTheAccount) {
    // The same change from user-1 to user-2 that a re-authentication refuses; here tokens and user
    // id are replaced together.
    answerSignIn(testing::signedInAnswer("access-2", "refresh-2", "user-2"));
    answerSnapshot("user-2");
    EXPECT_TRUE(runTask(store->signInWithLoginPassword("bob", "pw")));
    EXPECT_EQ(storedSession(), session("access-2", "refresh-2", "user-2"));
}

// The device-limit step of a re-authentication: resolving it for another account stores nothing.
TEST_F(ReauthenticationTest, DeviceLimitResolutionForAnotherAccountIsRefused) {
    for (const bool sameAccount : {true, false}) {
        SCOPED_TRACE(sameAccount ? "same account" : "another account");
        restart();
        signIn();
        answerSignIn(testing::deviceLimitAnswer());
        // False does not mean a refusal here: the attempt is paused until a device is chosen, and
        // pendingDeviceLimit() holds what is needed to go on.
        ASSERT_FALSE(runTask(store->reauthenticateWithLoginPassword("alice", "pw")));
        ASSERT_TRUE(store->pendingDeviceLimit().value().has_value());
        // The mark has to survive the pause, since resolveDeviceLimit() must still apply the
        // same-account rule that an ordinary sign-in does not have.
        EXPECT_TRUE(store->pendingDeviceLimit().value()->reauthentication);
        EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
        const auto before = storedSession();

        answerResolve(testing::signedInAnswer("access-2", "refresh-2", sameAccount ? "user-1" : "user-2"));
        if (sameAccount) answerSnapshot("user-1");
        EXPECT_EQ(runTask(store->resolveDeviceLimit("device-old")), sameAccount);

        // The pending step is cleared in both outcomes, so a refused answer does not leave the
        // device choice open.
        EXPECT_EQ(store->pendingDeviceLimit().value(), std::nullopt);
        EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
        if (sameAccount) {
            EXPECT_EQ(storedSession(), session("access-2", "refresh-2", "user-1"));
            EXPECT_EQ(store->authMethod(), "login_password");
        } else {
            EXPECT_EQ(storedSession(), before);
            EXPECT_EQ(store->sessionErrorText(), kAnotherAccount);
            // Also confirms that the labels stayed at e-mail, although the attempt began with
            // login and password.
            expectSessionKept();
        }
        EXPECT_TRUE(events.empty());
    }
}

}  // namespace
}  // namespace zelvo
