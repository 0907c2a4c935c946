// The account security status: what it derives from the account store's parts, how a sync merges,
// and the confirmation window measured on the monotonic clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/account/security/account_security_controller.h"
#include "app/account/security/account_security_status.h"
#include "engine/async/virtual_clock.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Text = std::optional<std::string>;

// The e-mail and login are always set, and an empty string means the account has none: protobuf
// does not tell an empty string from an unset one in a plain string field.
usermanager::GetMeResponse profile(bool telegram, const std::string& email, const std::string& login, bool password) {
    usermanager::GetMeResponse me;
    me.set_success(true);
    me.set_telegram_linked(telegram);
    me.set_email(email);
    me.set_login(login);
    me.set_password_auth_configured(password);
    return me;
}

// The profile comes first, and the sign-in labels fill its gaps. A label with an "@" becomes the
// e-mail, trimmed and lower-cased, another one the login, unless it is the name of a sign-in
// method. Telegram counts as linked if either the profile or the last method says so. The method
// decides about the password only when there is no profile: "alice" with "login_password" has one,
// but not if the profile denies it.
TEST(AccountSecurityStatusTest, DerivesFromTheProfileElseTheSignInLabels) {
    struct Case {
        const char* name;
        // Without a value the status is derived from a null profile, which is different from a
        // profile with empty fields.
        std::optional<usermanager::GetMeResponse> profile;
        Text identity;
        Text method;
        bool telegram;
        Text email;
        Text login;
        bool password;
    };
    // The excluded labels are compared with their capitals: "Telegram" is no login, while
    // "telegram" is taken as a user name.
    const Case cases[] = {
        {"no profile, a plain user name signed in by password", std::nullopt, "alice", "login_password",
         false, std::nullopt, "alice", true},
        {"no profile, registered by password", std::nullopt, " bob ", "register_login_password", false,
         std::nullopt, "bob", true},
        {"no profile, an e-mail label with capitals and blanks", std::nullopt, "  Anna@Example.COM ", "email_otp",
         false, "anna@example.com", std::nullopt, false},
        {"no profile, signed in through Telegram", std::nullopt, "Telegram", "telegram", true, std::nullopt,
         std::nullopt, false},
        {"label Apple is no login", std::nullopt, "Apple", "apple_sso", false, std::nullopt, std::nullopt, false},
        {"label Google is no login", std::nullopt, "Google", "google_sso", false, std::nullopt, std::nullopt, false},
        {"label seed_phrase is no login", std::nullopt, "seed_phrase", "seed_phrase", false, std::nullopt,
         std::nullopt, false},
        {"only exact method words are excluded", std::nullopt, "telegram", "email_otp", false, std::nullopt,
         "telegram", false},
        {"no labels at all", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false},
        {"profile without a password after a password sign-in", profile(false, "", "", false), "alice",
         "login_password", false, std::nullopt, "alice", false},
        {"profile wins over the labels", profile(true, "  Me@Mail.TEST ", " carol ", true), "x@y.test",
         "email_otp", true, "me@mail.test", "carol", true},
        {"profile without e-mail: the e-mail label", profile(false, "  ", "", false), " Anna@Example.COM",
         "email_otp", false, "anna@example.com", std::nullopt, false},
        {"profile not linked, but the last sign-in was Telegram", profile(false, "", "", false), "Telegram",
         "telegram", true, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer leads into the table entry, which outlives the call.
        const AccountSecurityStatus status =
            AccountSecurityStatus::fromAccount(c.profile ? &*c.profile : nullptr, c.identity, c.method);
        EXPECT_EQ(status.telegramLinked, c.telegram);
        EXPECT_EQ(status.verifiedEmail, c.email);
        EXPECT_EQ(status.login, c.login);
        EXPECT_EQ(status.passwordConfigured, c.password);
        // No profile or label can open the confirmation window, so a status built from the account
        // starts unconfirmed.
        EXPECT_EQ(status.signInConfirmedAt, std::nullopt);
    }
}

// A field left out keeps its old value, so leaving out the confirmation cannot remove it. That
// takes the separate clear flag, which also wins over a confirmation given in the same call.
TEST(AccountSecurityStatusTest, CopyWithReplacesOnlyWhatIsGivenAndClearWins) {
    const SignInConfirmation confirmed{VirtualClock::defaultStart(), SinceBootClock::time_point(5min)};
    AccountSecurityStatus status{.telegramLinked = true, .verifiedEmail = "a@b.test", .login = "alice"};
    const auto withLogin = status.copyWith({.login = "bob", .signInConfirmedAt = confirmed});
    // The values follow the order of the fields: Telegram, e-mail, login, password, confirmation.
    // Reordering the struct would change what this compares.
    EXPECT_EQ(withLogin, (AccountSecurityStatus{true, "a@b.test", "bob", false, confirmed}));
    const auto cleared = withLogin.copyWith({.passwordConfigured = true, .signInConfirmedAt = confirmed,
                                             .clearSignInConfirmedAt = true});
    EXPECT_EQ(cleared, (AccountSecurityStatus{true, "a@b.test", "bob", true, std::nullopt}));
}

// A clock whose wall time a test sets freely (back, too) while its monotonic time only runs on.
class AdjustableWallClock : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return wall; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return monotonic; }
    // Follows the monotonic time, so this clock knows no machine sleep. The sleeping case uses the
    // fixture's clock.
    SinceBootClock::time_point sinceBootNow() const override {
        return SinceBootClock::time_point(monotonic.time_since_epoch());
    }
    // Lets time pass normally, moving all readings together. A test that sets the wall clock
    // changes the wall field directly and leaves the others alone.
    void run(std::chrono::nanoseconds by) {
        wall += by;
        monotonic += by;
    }

    std::chrono::system_clock::time_point wall = VirtualClock::defaultStart();
    std::chrono::steady_clock::time_point monotonic{std::chrono::hours(1)};
};

class FreshSignInTest : public testing::AuthFixture {
protected:
    // Starts from an empty status without a confirmation, so each test opens the window itself.
    // The clock is a parameter because one test needs wall time and elapsed time to drift apart.
    std::shared_ptr<AccountSecurityController> controllerOn(std::shared_ptr<Clock> time) {
        return AccountSecurityController::create(AccountSecurityStatus{}, {.api = *client, .clock = std::move(time)});
    }
};

// The age is cut to whole minutes and must stay below ten: 9:59.999 counts as nine and is fresh,
// one millisecond more makes ten and is not.
TEST_F(FreshSignInTest, WindowIsTenWholeMinutes) {
    auto controller = controllerOn(clock);
    EXPECT_FALSE(controller->hasFreshSignIn()) << "never confirmed";
    EXPECT_THROW(controller->requireFreshSignIn(), FreshSignInRequiredError);

    controller->markSignInConfirmed();
    ASSERT_TRUE(controller->currentStatus().signInConfirmedAt.has_value());
    // Both readings are kept: the wall time of the confirmation and the time since boot, by which
    // the window is measured.
    EXPECT_EQ(controller->currentStatus().signInConfirmedAt->at, clock->now());
    EXPECT_EQ(controller->currentStatus().signInConfirmedAt->monotonicAt, clock->sinceBootNow());
    EXPECT_TRUE(controller->hasFreshSignIn());
    clock->advance(9min + 59s + 999ms);
    EXPECT_TRUE(controller->hasFreshSignIn()) << "9:59.999 is still 9 whole minutes";
    EXPECT_NO_THROW(controller->requireFreshSignIn());
    clock->advance(1ms);
    EXPECT_FALSE(controller->hasFreshSignIn()) << "10:00";
    EXPECT_THROW(controller->requireFreshSignIn(), FreshSignInRequiredError);

    // Confirming again after the window has run out starts a new one.
    controller->markSignInConfirmed();
    EXPECT_TRUE(controller->hasFreshSignIn());
    controller->clearSignInConfirmation();
    EXPECT_FALSE(controller->hasFreshSignIn());

    // The machine sleeps through the window: the confirmation has expired on waking.
    controller->markSignInConfirmed();
    clock->advance(2min);
    // Two minutes awake and nine asleep make eleven. A clock that stops during sleep would count
    // only two and leave the window open.
    clock->sleepMachine(9min);
    EXPECT_FALSE(controller->hasFreshSignIn()) << "eleven minutes, nine of them asleep";
}

// Setting the wall clock back neither keeps the window open nor closes it early.
TEST_F(FreshSignInTest, WallClockSetBackDoesNotMoveTheWindow) {
    auto time = std::make_shared<AdjustableWallClock>();
    auto controller = controllerOn(time);
    controller->markSignInConfirmed();

    // By wall time the confirmation would now lie a day in the future and the window would stay
    // open far too long. The steps below add up to 5:00 + 4:59 + 0:01, exactly ten minutes.
    time->wall -= 24h;  // the user sets the clock back a day
    time->run(5min);
    EXPECT_TRUE(controller->hasFreshSignIn());
    time->run(4min + 59s);
    EXPECT_TRUE(controller->hasFreshSignIn());
    time->run(1s);
    EXPECT_FALSE(controller->hasFreshSignIn()) << "ten minutes ran, whatever the wall clock shows";
    // The wall clock goes back an hour and then runs for one, ending where it was, while the
    // elapsed time grows to seventy minutes. An expired window must not open again.
    time->wall -= 1h;
    time->run(1h);
    EXPECT_FALSE(controller->hasFreshSignIn());

    controller->markSignInConfirmed();
    // By wall time two hours would have passed and the window would be shut, but no time has run
    // since the confirmation.
    time->wall += 2h;  // and forward: the window is still open
    EXPECT_TRUE(controller->hasFreshSignIn());
}

// A sync adds what the store knows now and never takes anything away.
TEST_F(FreshSignInTest, SyncOnlyAddsAndKeepsTheConfirmation) {
    // The login is the one account field missing, so the first sync has something to add while the
    // others have something to lose.
    const AccountSecurityStatus held{.telegramLinked = true, .verifiedEmail = "old@mail.test", .passwordConfigured = true};
    auto controller = AccountSecurityController::create(held, {.api = *client, .clock = clock});
    controller->markSignInConfirmed();
    const auto confirmed = controller->currentStatus().signInConfirmedAt;
    // Subscribed after the confirmation, so that change is not counted and the total covers the
    // syncs alone.
    int notified = 0;
    auto subscription = controller->status().subscribe([&](const AccountSecurityStatus&) { ++notified; });

    // This label yields only the login "dave". The method proves neither Telegram nor a password,
    // yet both flags stay set, as does the old e-mail.
    store->setIdentityLabel(" dave ");
    store->setAuthMethod("seed_phrase");
    controller->syncFromAccount(*store);
    EXPECT_EQ(controller->currentStatus(), (AccountSecurityStatus{true, "old@mail.test", "dave", true, confirmed}));

    // An address as the label replaces the e-mail, in lower case. The store no longer offers a
    // login, so "dave" is kept from the sync before.
    store->setIdentityLabel("New@Mail.TEST");
    store->setAuthMethod("telegram");
    controller->syncFromAccount(*store);
    EXPECT_EQ(controller->currentStatus(), (AccountSecurityStatus{true, "new@mail.test", "dave", true, confirmed}));

    controller->syncFromAccount(*store);
    EXPECT_EQ(notified, 3) << "every sync notifies, also when nothing changed";
}

}  // namespace
}  // namespace zelvo
