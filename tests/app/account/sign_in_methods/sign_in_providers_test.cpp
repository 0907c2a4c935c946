// The provider buttons of the sign-in page and their actions: the offer on this machine and with
// available plugins, Telegram's page on a navigator closed without a result, and the Apple dialog
// cancelled or failing.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/account/sign_in_methods/apple_sign_in.h"
#include "app/account/sign_in_methods/sign_in_providers.h"
#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/ui/navigator.h"
#include "plugins/stand_in_plugin.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;

// Drives the provider buttons and their actions with a real account store, a fake backend and a
// scripted Apple plugin. providers() builds the object under test and finishes its availability
// check before returning it, after which a test reads the buttons or runs a sign-in. Flow, busy
// state and the disabled key live in the fixture and are read through callbacks, so a test can
// change them afterwards. Busy changes and messages are recorded in order, and they are how an
// action's outcome is judged.
class SignInProvidersTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        AccountStoreHooks hooks;
        hooks.requestAppleIdentity = [plugin = apple] { return requestAppleIdentity(plugin); };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, hooks});
    }

    // The callbacks capture the fixture, so the returned object mustn't outlive it.
    std::unique_ptr<SignInProviders> providers(std::shared_ptr<PlatformService> applePlugin) {
        SignInProvidersDependencies d{*store};
        d.flow = [this] { return flow; };
        d.busy = [this] { return busy; };
        d.setBusy = [this](bool b) {
            busy = b;
            // The flag is false again once an action ends, so only this history shows that it was
            // raised in between.
            busyChanges.push_back(b);
        };
        d.isFeatureDisabled = [this](const std::string& key) { return key == disabled; };
        d.resolvePendingDeviceLimit = []() -> QCoro::Task<bool> { co_return false; };
        d.showMessage = [this](const QString& text, bool error) {
            messages.push_back(text.toStdString());
            // Runs for any message shown, so a text reported without the error flag fails the test
            // that caused it.
            EXPECT_TRUE(error);
        };
        // Opens the real Telegram page on the fixture's navigator, so a test can find the page
        // there and close it as a user would.
        d.openTelegram = [this](bool registration) {
            TelegramSignInDependencies telegram;
            telegram.calls = TelegramChallengeCalls::of(*store);
            telegram.scheduler = scheduler;
            telegram.clock = clock;
            telegram.registration = registration;
            return openTelegramSignIn(*navigator, std::move(telegram));
        };
        d.applePlugin = std::move(applePlugin);
        d.texts = []() -> const AppLocalizations& { return lookupAppLocalizations(AppLanguage::en); };
        auto made = std::make_unique<SignInProviders>(std::move(d));
        made->checkAvailability();
        // Lets the availability check finish, since buttons built before its answer could lack
        // Apple.
        testing::drainEvents();
        return made;
    }
    std::vector<std::string> buttonIds(SignInProviders& p) {
        std::vector<std::string> ids;
        // buildButtons() makes new widgets that belong to the caller, so they are deleted once
        // their names are read.
        for (QWidget* button : p.buildButtons()) {
            ids.push_back(button->objectName().toStdString());
            delete button;
        }
        return ids;
    }

    std::shared_ptr<testing::FakePlatformService> apple =
        std::make_shared<testing::FakePlatformService>("Sign in with Apple");
    // Runs on the fixture's clock, so the page's timers and its clock follow the same virtual
    // time.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>(clock);
    std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>(new QWidget);
    SignInFlow flow = SignInFlow::login;
    bool busy = false;
    std::string disabled;
    std::vector<bool> busyChanges;
    std::vector<std::string> messages;
};

TEST_F(SignInProvidersTest, OfferOnThisMachineAndWithAnAvailableApple) {
    auto standIn = providers(std::make_shared<StandInPlugin>("Sign in with Apple"));
    EXPECT_EQ(buttonIds(*standIn), std::vector<std::string>{"telegram_sign_in_button"});

    apple->setAvailable(true);
    apple->script("isAvailable", [](const EncodableValue&) { return EncodableValue(true); });
    auto available = providers(apple);
    EXPECT_EQ(buttonIds(*available), (std::vector<std::string>{"telegram_sign_in_button", "apple_sign_in_button"}));
    // Changed after the object was built: the next buildButtons() call reads the key again and
    // drops Apple, although the plugin is still available.
    disabled = "apple_sso_auth_v1";
    EXPECT_EQ(buttonIds(*available), std::vector<std::string>{"telegram_sign_in_button"});

    flow = SignInFlow::registration;
    // Set directly and not through setBusy, as if another action were already running.
    busy = true;
    const QList<QWidget*> buttons = available->buildButtons();
    // Apple is still disabled here, so Telegram is the only button, and the size check protects
    // the index below.
    ASSERT_EQ(buttons.size(), 1);
    auto* telegram = qobject_cast<SignInProviderButton*>(buttons[0]);
    EXPECT_EQ(telegram->title(), "Create account with Telegram");
    EXPECT_FALSE(telegram->isEnabled()) << "no action while busy";
    qDeleteAll(buttons);
}

// Closing the Telegram page without signing in shows the Telegram failure, and the challenge it left
// pending is cancelled on the server.
TEST_F(SignInProvidersTest, TelegramPageClosedWithoutAResultShowsTheFailure) {
    usermanager::CreateTelegramAuthChallengeResponse created;
    created.set_success(true);
    created.set_challenge_id("ch-1");
    created.set_challenge_secret("s-1");
    created.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING);
    // Queued before the sign-in starts, because the page asks for its challenge after opening.
    backend.enqueue<usermanager::CreateTelegramAuthChallengeResponse>(kUserManager, "CreateTelegramAuthChallenge",
                                                                      created);
    auto p = providers(nullptr);
    // The task is kept and not run to its end yet, since it finishes only when the page closes.
    auto signingIn = p->signInWithTelegram();
    ASSERT_TRUE(spinUntil([&] { return navigator->depth() == 2; }));
    auto* page = qobject_cast<TelegramSignInScreen*>(navigator->currentPage());
    ASSERT_TRUE(page);
    // Waits until the challenge has reached the page; closing it sooner would leave no challenge
    // to cancel.
    ASSERT_TRUE(spinUntil([&] { return page->state().challenge().has_value(); }));
    EXPECT_TRUE(busy);

    QTest::mouseClick(page->findChild<QPushButton*>("close"), Qt::LeftButton);
    runTask(std::move(signingIn));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(messages, std::vector<std::string>{"Could not sign in with Telegram. Try again."});
    // The cancel call may reach the backend after the sign-in has already ended, so it is waited
    // for.
    ASSERT_TRUE(spinUntil([&] { return backend.callsTo(kUserManager, "CancelTelegramAuthChallenge").size() == 1u; }));
}

TEST_F(SignInProvidersTest, AppleCancellationIsSilentAndAFailureShowsItsText) {
    auto p = providers(apple);
    apple->script("getAppleIDCredential",
                  [](const EncodableValue&) -> EncodableValue { throw PlatformError("authorization/canceled", "x"); });
    runTask(p->signInWithApple());
    EXPECT_TRUE(messages.empty());
    // A cancelled dialog still releases the busy flag; otherwise the buttons would stay disabled.
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));

    // An empty map holds no token, so this is a failure and not a cancellation.
    apple->script("getAppleIDCredential", [](const EncodableValue&) { return EncodableValue(EncodableMap{}); });
    runTask(p->signInWithApple());
    EXPECT_EQ(messages, std::vector<std::string>{"Apple did not return an identity token."});

    busy = true;
    runTask(p->signInWithApple());
    // The failing script is still in place, so an action that did run would have added a second
    // message.
    EXPECT_EQ(messages.size(), 1u) << "nothing runs while busy";
    // Covers all three attempts: cancelled, failed and refused while busy.
    EXPECT_EQ(backend.callsTo(kUserManager, "Authenticate").size(), 0u);
}

}  // namespace
}  // namespace zelvo
