// Account security in the signed-in app: the status-bar menu's entry opens the screen over one
// controller per signed-in account, on the root navigator above the sign-in gate, where the account
// refresh after a change (through `checkingSubscription`) leaves it and its flow alone; and the home
// screen's own controller behind its security sync; the menu's Settings and Support entries open the
// settings page, signed in or not (with the devices panel while signed in), and its chat button opens
// the support chat either way. A real account store against the fake backend over TLS, the real
// root view and sign-in gate, virtual time.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/account/devices/devices_panel.h"
#include "app/account/security/ui/account_security_screen.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/app_settings.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "app/shell/frame/settings_wiring.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/shell/services/analytics_service.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/support/chat/ui/support_chat_screen.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/navigator.h"
#include "engine/ui/snack_bar.h"
#include "app/support/settings/settings_screen.h"
#include "plugins/qt_process_runner.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;

class AccountSecurityWiringTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        auto context = std::make_shared<AppContext>();
        context->preferences = preferences;
        context->scheduler = scheduler;
        context->windowManager = wm;
        context->messenger = messenger.appSide();
        context->clock = clock;
        context->processRunner = std::make_shared<QtProcessRunner>();
        context->secureStore = secure;
        context->settings = RuntimeSettings(appSettingDefinitions());
        AppContext::install(context);
        SettingsStore::setInstanceForTesting(std::make_unique<SettingsStore>(preferences));
        AppearanceController::setInstanceForTesting(std::make_unique<AppearanceController>(
            SettingsStore::instance(), [] { return std::vector<std::string>{"en-US"}; }));
        runTask(AppearanceController::instance().preload());
        security = std::make_unique<SignedInAccountSecurity>(SignedInAccountSecurity::Dependencies{
            *store, *client, clock, scheduler,
            [this](QWidget*, AccountSecurityStatus) -> QCoro::Task<bool> {
                ++dialogs;
                co_return true;
            },
            {}});
    }
    void TearDown() override {
        app.reset();
        drainEvents();
        openings.clear();
        handlers.reset();
        security.reset();
        Singletons::resetAll();
        AppContext::uninstall();
        AuthFixture::TearDown();
    }

    void signIn(const std::string& userId) {
        answerSignIn(testing::signedInAnswer("access-" + userId, "refresh-" + userId, userId));
        answerSnapshot(userId);
        ASSERT_TRUE(runTask(store->signInWithLoginPassword("anna", "pw")));
    }
    // The root view over the sign-in gate of the test's store, the menu's pages from `security`.
    void startApp() {
        ZelvoVpnAppDependencies deps{AppearanceController::instance(), wm, scheduler, connectionStates,
                                     LaunchAtStartup::instance()};
        deps.buildSignInGate = [this] {
            return new SignInScreen({*store, nullptr, scheduler, {}, [](SignInScreen&) { return new QWidget; }, [] {
                                         auto* shell = new QLabel("shell");
                                         shell->setObjectName("appShell");
                                         return shell;
                                     }});
        };
        deps.buildTrayPage = [this](DesktopTrayMenuAction action) {
            return menuPages ? menuPages(action) : security->buildTrayPage(action);
        };
        deps.buildVersionGate = [](std::function<QWidget*()> child) { return child(); };
        deps.navigatorObservers = {
            std::make_shared<AnalyticsRouteObserver>([this](const std::string& name) { screenViews.push_back(name); })};
        deps.tray.icon.folder = iconFolder.path();  // the menu's icon goes to this test's folder
        app = std::make_unique<ZelvoVpnApp>(deps);
        app->resize(530, 900);
        app->show();
        drainEvents();
    }
    // Chooses the menu's account-security entry, as the program reports it, and leaves it running.
    void chooseAccountSecurity() {
        if (!handlers) handlers = app->state().trayActions->handlers();
        openings.push_back(handlers->openProfileAccountSecurity());
        drainEvents();
    }
    AccountSecurityPage* securityPage() const {
        return qobject_cast<AccountSecurityPage*>(app->navigator()->currentPage());
    }

    QTemporaryDir iconFolder;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>(clock);
    std::shared_ptr<RecordingWindowManager> wm = std::make_shared<RecordingWindowManager>();
    EngineMessenger messenger;
    BroadcastStream<bool> connectionStates;
    std::unique_ptr<SignedInAccountSecurity> security;
    std::unique_ptr<ZelvoVpnApp> app;
    // The menu's handlers, as the tray controller keeps them.
    std::optional<DesktopTrayActionHandlers> handlers;
    std::vector<QCoro::Task<>> openings;
    int dialogs = 0;
    std::vector<std::string> screenViews;  // what the root view's observers reported
    // The menu's pages when set; else the account security pages of `security`.
    std::function<QWidget*(DesktopTrayMenuAction)> menuPages;
};

TEST_F(AccountSecurityWiringTest, TheMenusSettingsAndSupportEntriesOpenTheSettingsPageSignedInOrNot) {
    menuPages = trayPageBuilder(scheduler, std::shared_ptr<SignedInAccountSecurity>(security.get(), [](auto*) {}));
    startApp();
    handlers = app->state().trayActions->handlers();
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        if (signedIn) signIn("user-1");
        for (auto entry : {&DesktopTrayActionHandlers::openSettings, &DesktopTrayActionHandlers::openSupport}) {
            openings.push_back(((*handlers).*entry)());
            drainEvents();
            auto* page = qobject_cast<SettingsPage*>(app->navigator()->currentPage());
            ASSERT_NE(page, nullptr);
            // The devices panel is the account's: signed out the page keeps its empty slot.
            EXPECT_EQ(page->findChild<DevicesPanel*>() != nullptr, signedIn);
            // "Open in-app chat" opens the chat either way; without a session the chat says so.
            QPushButton* openChat = nullptr;
            ASSERT_TRUE(spinUntil([&] {
                openChat = page->findChild<QPushButton*>("support_open_chat");
                return openChat && openChat->isVisible();
            }));
            QTest::mouseClick(openChat, Qt::LeftButton);
            auto* chat = qobject_cast<SupportChatPage*>(app->navigator()->currentPage());
            ASSERT_NE(chat, nullptr);
            if (!signedIn) {
                ASSERT_TRUE(spinUntil([&] { return chat->findChild<QWidget*>("support_chat_notice") != nullptr; }));
                EXPECT_EQ(chat->findChild<QWidget*>("support_chat_notice")->findChild<QLabel*>("text")->text().toStdString(),
                          "Sign in to your account to chat with support.");
            }
            while (app->navigator()->depth() > 1) app->navigator()->pop();
            drainEvents();
        }
    }
}

// "Settings" chosen again while its page is on top shows that page: however often it is chosen (and
// "Support", which opens the same page), one "Back" leads home. A page over it (the chat) is not the
// settings page, so "Settings" from there opens one above it.
TEST_F(AccountSecurityWiringTest, TheMenusSettingsChosenAgainShowsThePageOnTopInsteadOfStackingCopies) {
    menuPages = trayPageBuilder(scheduler, std::shared_ptr<SignedInAccountSecurity>(security.get(), [](auto*) {}));
    startApp();
    handlers = app->state().trayActions->handlers();
    auto* home = app->navigator()->currentPage();
    for (auto entry : {&DesktopTrayActionHandlers::openSettings, &DesktopTrayActionHandlers::openSettings,
                       &DesktopTrayActionHandlers::openSupport, &DesktopTrayActionHandlers::openSettings}) {
        wm->hide();  // closed to the menu in between
        openings.push_back(((*handlers).*entry)());
        drainEvents();
        EXPECT_TRUE(wm->visible) << "the window was not shown";
        ASSERT_NE(qobject_cast<SettingsPage*>(app->navigator()->currentPage()), nullptr);
        EXPECT_EQ(app->navigator()->depth(), 2);
    }
    auto* settings = qobject_cast<SettingsPage*>(app->navigator()->currentPage());
    QPointer<QPushButton> back = settings->findChild<QPushButton*>("settings_back");
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return app->navigator()->depth() == 1; }));
    EXPECT_EQ(app->navigator()->currentPage(), home);

    // Over another page, the settings page opens above it.
    openings.push_back(handlers->openSettings());
    drainEvents();
    app->navigator()->push(new QLabel("over settings"));
    openings.push_back(handlers->openSettings());
    drainEvents();
    EXPECT_EQ(app->navigator()->depth(), 4);
    EXPECT_NE(qobject_cast<SettingsPage*>(app->navigator()->currentPage()), nullptr);
    while (app->navigator()->depth() > 1) app->navigator()->pop();
    drainEvents();
}

TEST_F(AccountSecurityWiringTest, OneControllerPerSignedInAccountAndNoPageWhileSignedOut) {
    EXPECT_EQ(security->controller(), nullptr);
    EXPECT_EQ(security->buildTrayPage(DesktopTrayMenuAction::accountSecurity), nullptr);

    signIn("user-1");
    auto first = security->controller();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(security->controller(), first);
    for (DesktopTrayMenuAction other : {DesktopTrayMenuAction::profile, DesktopTrayMenuAction::settings})
        EXPECT_EQ(security->buildTrayPage(other), nullptr);
    std::unique_ptr<QWidget> page(security->buildTrayPage(DesktopTrayMenuAction::accountSecurity));
    ASSERT_NE(qobject_cast<AccountSecurityPage*>(page.get()), nullptr);
    EXPECT_EQ(qobject_cast<AccountSecurityPage*>(page.get())->screen().state().controller(), first);

    // A refresh keeps it; another sign-in starts a new one, without the old confirmation.
    first->markSignInConfirmed();
    answerSnapshot("user-1");
    runTask(store->refreshSession());
    EXPECT_EQ(security->controller(), first);
    signIn("user-2");
    auto second = security->controller();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->hasFreshSignIn());
}

TEST_F(AccountSecurityWiringTest, TheMenuEntryOpensTheScreenWhichOutlivesTheAccountRefreshOfItsChange) {
    storeTokens("access-1", "refresh-1", "user-1");
    answerSnapshot("user-1");
    startApp();
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));

    chooseAccountSecurity();
    QPointer<AccountSecurityPage> page = securityPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(wm->visible);
    EXPECT_EQ(screenViews, std::vector<std::string>{"account_security"}) << "the screen view was reported";

    usermanager::SetAccountLoginPasswordResponse saved;
    saved.set_success(true);
    backend.enqueue<usermanager::SetAccountLoginPasswordResponse>(kUserManager, "SetAccountLoginPassword", saved);
    answerSnapshot("user-1");  // the refresh after the change
    std::vector<AuthGateStatus> seen;
    auto listening = store->status().subscribe([&](const AuthGateStatus& s) { seen.push_back(s); });
    auto* login = page->findChild<QLineEdit*>("security_login_field");
    auto* password = page->findChild<QLineEdit*>("security_password_field");
    QTest::keyClicks(login, "anna");
    QTest::keyClicks(password, "secret");
    QTest::mouseClick(page->findChild<QPushButton*>("security_password_save_button"), Qt::LeftButton);

    ASSERT_TRUE(spinUntil([&] {
        SnackBar* shown = page ? SnackBar::current(&page->screen()) : nullptr;
        return shown && shown->text() == "Username and password saved.";
    })) << "the screen lived through the refresh and finished its flow";
    EXPECT_NE(std::find(seen.begin(), seen.end(), AuthGateStatus::checkingSubscription), seen.end())
        << "the refresh went through checkingSubscription";
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(page->screen().state().controller()->currentStatus().passwordConfigured);

    // Closed and opened again: the same controller, so the confirmation still holds.
    QTest::mouseClick(page->findChild<QPushButton*>("close"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return page.isNull(); }));
    chooseAccountSecurity();
    page = securityPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>("noticeText")->text(),
              "Sign-in confirmed. You can change account details for 10 minutes.");
    EXPECT_EQ(page->findChild<QPushButton*>("security_password_save_button")->text(), "Update login and password");
}

TEST_F(AccountSecurityWiringTest, SigningOutClosesTheScreenAndThePageItOpened) {
    storeTokens("access-1", "refresh-1", "user-1");
    answerSnapshot("user-1");
    startApp();
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    const int depth = app->navigator()->depth();
    chooseAccountSecurity();
    QPointer<AccountSecurityPage> page = securityPage();
    ASSERT_NE(page, nullptr);
    QPointer<QWidget> above = new QWidget;
    app->navigator()->push(above);

    runTask(store->logout());
    ASSERT_TRUE(spinUntil([&] { return page.isNull() && above.isNull(); }));
    EXPECT_EQ(app->navigator()->depth(), depth);
    EXPECT_EQ(security->controller(), nullptr);
}

TEST_F(AccountSecurityWiringTest, SignedOutTheMenuEntryOnlyShowsTheWindow) {
    startApp();
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
    const int depth = app->navigator()->depth();
    chooseAccountSecurity();
    ASSERT_TRUE(spinUntil([&] { return wm->visible; }));
    EXPECT_EQ(app->navigator()->depth(), depth);
}

TEST_F(AccountSecurityWiringTest, TheHomeScreensSyncReadsTheStoreAtEachCall) {
    const std::function<bool()> sync = homeAccountSecuritySync(*store, *client, clock);
    EXPECT_FALSE(sync());
    store->setAuthMethod("telegram");
    EXPECT_TRUE(sync());
    store->setAuthMethod("login_password");
    EXPECT_TRUE(sync()) << "a sync only adds";
}

}  // namespace
}  // namespace zelvo
