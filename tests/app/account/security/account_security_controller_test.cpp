// The account security controller against the fake backend over TLS: what each account change sends
// and how its answer or failure becomes a result and a status; the confirmation window in front of
// every change; and a change that outlives the screen that started it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/account/security/account_security_controller.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;

// Expected whenever neither the error code nor the failed call maps to a known text: an unknown
// code, an empty answer and an unreachable server all end here.
const QString kFallback = "Could not complete the account action. Try again.";

// An empty code or message leaves its field unset, which protobuf reads back as an empty string.
// Reply appears only in the return type, so callers have to name it.
template <class Reply>
Reply answer(bool success, const std::string& code = {}, const std::string& message = {}) {
    Reply reply;
    reply.set_success(success);
    if (!code.empty()) reply.set_error_code(code);
    if (!message.empty()) reply.set_message(message);
    return reply;
}

// The phase is confirmed, as linking comes after the user has approved the challenge. The id and
// secret are the values the link request is checked for.
TelegramAuthChallenge confirmedChallenge() {
    TelegramAuthChallenge challenge;
    challenge.challengeId = "challenge-1";
    challenge.challengeSecret = "secret-1";
    challenge.phase = TelegramAuthChallengePhase::confirmed;
    return challenge;
}

// One account change: its call, how to answer it and how to start it.
struct Action {
    const char* name;
    // Both the queue of prepared answers and the lookup of recorded calls are keyed by this name,
    // so it has to equal the one given to answerWith.
    const char* call;
    // Queues one answer and has to run before the change is started. An error at the gRPC level is
    // queued with enqueueError instead.
    std::function<void(testing::FakeBackend&, bool success, std::string code, std::string message)> answer;
    std::function<QCoro::Task<AccountActionResult>(AccountSecurityController&)> run;
};

// Binds one reply type and call name, so that Action can hold answers of different protobuf types
// behind one signature. The lambda copies only the pointer, so the name has to outlive it, as a
// string literal does.
template <class Reply>
auto answerWith(const char* call) {
    return [call](testing::FakeBackend& backend, bool success, std::string code, std::string message) {
        backend.enqueue<Reply>(kUserManager, call, answer<Reply>(success, code, message));
    };
}

// The order matters: the test of successful changes matches its expected statuses to these entries
// by index. The padding and capitals in the arguments are deliberate, they show what is normalised
// before sending and what is left alone.
std::vector<Action> actions() {
    return {
        {"set login and password", "SetAccountLoginPassword",
         answerWith<usermanager::SetAccountLoginPasswordResponse>("SetAccountLoginPassword"),
         [](AccountSecurityController& c) { return c.setLoginPassword("  alice  ", " pass word "); }},
        {"request an e-mail code", "RequestAccountEmailLinkCode",
         answerWith<usermanager::RequestAccountEmailLinkCodeResponse>("RequestAccountEmailLinkCode"),
         [](AccountSecurityController& c) { return c.requestEmailLinkCode("  Anna@Example.COM "); }},
        {"confirm the e-mail", "ConfirmAccountEmailLink",
         answerWith<usermanager::ConfirmAccountEmailLinkResponse>("ConfirmAccountEmailLink"),
         [](AccountSecurityController& c) { return c.confirmEmailLink(" Anna@Example.COM ", " 123456 "); }},
        {"link Telegram", "LinkTelegramAccount",
         answerWith<usermanager::LinkTelegramAccountResponse>("LinkTelegramAccount"),
         [](AccountSecurityController& c) { return c.linkTelegram(confirmedChallenge()); }},
    };
}

class AccountSecurityControllerTest : public testing::AuthFixture {
protected:
    // The base fixture is set up before its client, clock and token store are used. The access
    // token stored here is the one the calls must carry as their bearer token.
    void SetUp() override {
        AuthFixture::SetUp();
        storeTokens("access-1", "refresh-1", "user-1");
        controller = AccountSecurityController::create(initial, {.api = *client, .clock = clock});
        // Opens the confirmation window. Without it every action would throw
        // FreshSignInRequiredError before reaching the backend.
        controller->markSignInConfirmed();
    }

    // Starts with an e-mail address rather than empty, so a change that wrongly dropped the other
    // fields would show up in the comparison.
    const AccountSecurityStatus initial{.verifiedEmail = "old@mail.test"};
    std::shared_ptr<AccountSecurityController> controller;
};

TEST_F(AccountSecurityControllerTest, EachChangeSendsItsFieldsAndUpdatesTheStatus) {
    // Taken from the fixture's controller but expected of the ones created in the loop. The two
    // agree because the test never advances the clock between the confirmations.
    const auto confirmation = controller->currentStatus().signInConfirmedAt;
    const AccountSecurityStatus expected[] = {
        initial.copyWith({.login = "alice", .passwordConfigured = true, .signInConfirmedAt = confirmation}),
        initial.copyWith({.signInConfirmedAt = confirmation}),
        initial.copyWith({.verifiedEmail = "anna@example.com", .signInConfirmedAt = confirmation}),
        initial.copyWith({.telegramLinked = true, .signInConfirmedAt = confirmation}),
    };
    const auto all = actions();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Action& action = all[i];
        SCOPED_TRACE(action.name);
        // A fresh controller for each action keeps the changes from adding up. With a shared one,
        // the login "alice" from the first action would still be there when the second expects
        // only the initial status.
        controller = AccountSecurityController::create(initial, {.api = *client, .clock = clock});
        controller->markSignInConfirmed();
        // The first answer carries no text, which shows that a success without a message stays
        // empty and does not get the fallback.
        action.answer(backend, true, "", i == 0 ? "" : "done");

        const AccountActionResult result = runTask(action.run(*controller));

        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.message, i == 0 ? QString() : QString("done")) << "a success keeps the server's text";
        EXPECT_EQ(result.errorCode, "");
        EXPECT_EQ(controller->currentStatus(), expected[i]);
        const auto calls = backend.callsTo(kUserManager, action.call);
        // Has to stop the test on failure, since the next lines index the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].header("authorization"), "Bearer access-1");
        ASSERT_TRUE(calls[0].deadline.has_value());
        // The deadline is compared with the real system clock, not the test clock. Some time has
        // passed since the call was made, so less than ten seconds remain: 0.3 s spent leaves 9.7
        // s. The lower bound allows a slow machine nearly two seconds.
        EXPECT_LE(*calls[0].deadline - std::chrono::system_clock::now(), 10s);
        EXPECT_GT(*calls[0].deadline - std::chrono::system_clock::now(), 8s);
    }

    // The backend is shared by all the controllers of the loop, so the recorded requests can still
    // be read here. The login "  alice  " goes out trimmed, while the blanks around and inside the
    // password are part of it.
    const auto login = backend.callsTo(kUserManager, "SetAccountLoginPassword")[0]
                           .requestAs<usermanager::SetAccountLoginPasswordRequest>();
    EXPECT_EQ(login.login(), "alice");
    EXPECT_EQ(login.password(), " pass word ") << "the password is sent as typed";
    const auto code = backend.callsTo(kUserManager, "RequestAccountEmailLinkCode")[0]
                          .requestAs<usermanager::RequestAccountEmailLinkCodeRequest>();
    EXPECT_EQ(code.email(), "anna@example.com");
    const auto confirm = backend.callsTo(kUserManager, "ConfirmAccountEmailLink")[0]
                             .requestAs<usermanager::ConfirmAccountEmailLinkRequest>();
    EXPECT_EQ(confirm.email(), "anna@example.com");
    EXPECT_EQ(confirm.code(), "123456");
    const auto link = backend.callsTo(kUserManager, "LinkTelegramAccount")[0]
                          .requestAs<usermanager::LinkTelegramAccountRequest>();
    EXPECT_EQ(link.challenge_id(), "challenge-1");
    EXPECT_EQ(link.challenge_secret(), "secret-1");
}

// The calls themselves succeed here and the refusal is in the reply. A known code selects the
// text. For an unknown one the server's own message is not shown, yet its code still reaches the
// caller.
TEST_F(AccountSecurityControllerTest, RefusalsBecomeTextsAndLeaveTheStatus) {
    struct Case {
        const char* name;
        std::string code;
        std::string message;
        QString text;
    };
    const Case cases[] = {
        {"an account code", "email_already_linked", "", "This email is already linked to another profile."},
        {"a common code", "user_not_found", "", "User was not found."},
        {"a Telegram code", "telegram_challenge_expired", "",
         "Telegram sign-in code has expired. Request a new code."},
        {"the fresh-session code", "fresh_session_required", "",
         "Confirm your sign-in again before changing account security."},
        {"an unknown code", "something_new", "Something new happened", kFallback},
        {"an empty answer", "", "", kFallback},
    };
    for (const Action& action : actions()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(action.name) + ": " + c.name);
            // One controller serves all 4 x 6 combinations, which works because no refusal may
            // change the status. Comparing before and after each call points at the combination
            // that broke this.
            const AccountSecurityStatus before = controller->currentStatus();
            action.answer(backend, false, c.code, c.message);
            const AccountActionResult result = runTask(action.run(*controller));
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.message, c.text);
            EXPECT_EQ(result.errorCode, c.code);
            EXPECT_EQ(controller->currentStatus(), before);
        }
    }
}

// Here the call ends with a gRPC error and there is no reply to read a code from. The code comes
// from the failure instead: a denied permission gives "unauthorized", the message "invalid email"
// gives "invalid_email", and an unreachable server gives none.
TEST_F(AccountSecurityControllerTest, FailedCallsBecomeResultsWithTheirCode) {
    struct Case {
        const char* name;
        grpc::StatusCode status;
        std::string message;
        std::string code;
        QString text;
    };
    const Case cases[] = {
        {"unreachable", grpc::StatusCode::UNAVAILABLE, "connection refused", "", kFallback},
        {"refused by permission", grpc::StatusCode::PERMISSION_DENIED, "forbidden", "unauthorized", "Sign in again."},
        {"a server message with a code", grpc::StatusCode::INVALID_ARGUMENT, "invalid email", "invalid_email",
         "Enter a valid email address."},
    };
    for (const Action& action : actions()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(action.name) + ": " + c.name);
            const AccountSecurityStatus before = controller->currentStatus();
            backend.enqueueError(kUserManager, action.call, c.status, c.message);
            const AccountActionResult result = runTask(action.run(*controller));
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.errorCode, c.code);
            EXPECT_EQ(result.message, c.text);
            EXPECT_EQ(controller->currentStatus(), before);
        }
    }
}

// Outside the window nothing is sent: never confirmed, and ten minutes after a confirmation.
TEST_F(AccountSecurityControllerTest, OutsideTheWindowNothingIsSent) {
    // Never confirmed, unlike the fixture's controller, which was confirmed in SetUp. The advance
    // brings that one to exactly ten minutes, the first moment outside the window.
    auto unconfirmed = AccountSecurityController::create(initial, {.api = *client, .clock = clock});
    clock->advance(10min);
    for (auto* target : {unconfirmed.get(), controller.get()}) {
        for (const Action& action : actions()) {
            SCOPED_TRACE(action.name);
            // Starting and awaiting the task both happen inside the macro, so the exception is
            // caught whichever of the two raises it.
            EXPECT_THROW(runTask(action.run(*target)), FreshSignInRequiredError);
        }
    }
    // Looks at every call the server received, not only the four account changes.
    EXPECT_TRUE(backend.server().calls().empty());
    EXPECT_EQ(controller->currentStatus().verifiedEmail, "old@mail.test");
}

// A refusal for lack of a fresh sign-in is recognised, and clearing the confirmation closes the window.
TEST_F(AccountSecurityControllerTest, FreshSessionRefusalIsRecognised) {
    // Only one answer is queued. The second attempt at the end has to be stopped by the controller
    // itself, which is why the call count stays at one.
    backend.enqueue<usermanager::SetAccountLoginPasswordResponse>(
        kUserManager, "SetAccountLoginPassword",
        answer<usermanager::SetAccountLoginPasswordResponse>(false, "fresh_session_required"));
    const AccountActionResult result = runTask(controller->setLoginPassword("alice", "password"));
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(isFreshSessionRequired(result.errorCode, result.message.toStdString()));
    // The clock has not moved since the confirmation, so nothing but this call can have closed the
    // window.
    controller->clearSignInConfirmation();
    EXPECT_FALSE(controller->hasFreshSignIn());
    EXPECT_THROW(runTask(controller->setLoginPassword("alice", "password")), FreshSignInRequiredError);
    EXPECT_EQ(backend.callsTo(kUserManager, "SetAccountLoginPassword").size(), 1u);
}

// The code is trimmed but must match exactly, capitals included. The message is searched for
// "fresh session" in any case, with a single blank between the words: three blanks or a hyphen do
// not match. Either one is enough.
TEST(IsFreshSessionRequiredTest, CodeOrMessage) {
    struct Case {
        const char* code;
        const char* message;
        bool expected;
    };
    const Case cases[] = {
        {"fresh_session_required", "", true},
        {"  fresh_session_required\n", "", true},
        {"FRESH_SESSION_REQUIRED", "", false},
        {"fresh_session", "", false},
        {"", "A FRESH SESSION is needed", true},
        {"invalid_login", "need a fresh   session", false},
        {"", "fresh-session", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.message);
        EXPECT_EQ(isFreshSessionRequired(c.code, c.message), c.expected);
    }
}

// The screen lets go of the controller while a change is on its way: the result still lands in the
// status, which a listener sees, and the controller goes once the change has finished.
TEST_F(AccountSecurityControllerTest, ChangeOutlivesTheScreenThatStartedIt) {
    std::vector<AccountSecurityStatus> seen;
    // A single entry is expected at the end, so subscribing must not report the current status by
    // itself.
    auto subscription = controller->status().subscribe([&](const AccountSecurityStatus& s) { seen.push_back(s); });
    // The delay keeps the answer away until the controller has been let go. An immediate one could
    // finish the change first and the test would prove nothing.
    backend.enqueue<usermanager::LinkTelegramAccountResponse>(
        kUserManager, "LinkTelegramAccount",
        testing::FakeReply(answer<usermanager::LinkTelegramAccountResponse>(true)).withDelay(300ms));
    const std::weak_ptr<AccountSecurityController> weak = controller;
    // A QCoro task starts running when it is called, so the change is already under way before the
    // next line drops the fixture's pointer. The weak pointer watches the controller without
    // keeping it alive.
    auto linking = controller->linkTelegram(confirmedChallenge());
    controller.reset();
    ASSERT_FALSE(weak.expired()) << "the running change holds the controller";

    const AccountActionResult result = runTask(std::move(linking));

    EXPECT_TRUE(result.success);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].telegramLinked);
    EXPECT_TRUE(weak.expired()) << "released once the change finished";
}

}  // namespace
}  // namespace zelvo
