// The sign-in gate over a real account store against the fake backend over TLS, in virtual time: the
// restore of a stored session through the hand-off to the app shell; launch without a session; the
// refresh timers; a refresh while the shell is shown keeping the shell, its open dialog and the
// coroutine awaiting it; the hand-off's curve, its single end and its fallback; queued messages.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/token_store.h"
#include "app/shell/frame/app_shell_placeholder.h"
#include "app/shell/frame/gate/post_auth_handoff.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/logger.h"
#include "engine/ui/dialogs.h"
#include "engine/ui/snack_bar.h"
#include "plugins/keychain_secure_store.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;
using testing::spinUntil;

// Drives SignInScreen from stored tokens to the shell and back, with an AccountStore that asks the
// fake backend, and tests the hand-off screen by itself at the end. Two clocks are in play: timers
// move only when a test advances the virtual scheduler, while backend answers arrive in real time
// and are awaited with spinUntil or runTask. The store's status decides which page the gate shows.
// This answer steers that status: an active subscription leads to authorized, an inactive one,
// which also has no id, to noSubscription.
GetClientAppSnapshotResponse snapshotOf(bool active) {
    GetClientAppSnapshotResponse answer;
    answer.set_success(true);
    auto* profile = answer.mutable_profile();
    profile->set_success(true);
    profile->set_user_id("user-1");
    profile->set_login("alice");
    profile->set_subscription_active(active);
    if (active) profile->set_subscription_id("sub-1");
    return answer;
}

// Takes the place of stopping the VPN. A task starts when called, so the count rises at once; the
// counter must outlive the call.
QCoro::Task<> countStop(int* stops) {
    ++*stops;
    co_return;
}

// The outer optional is empty while the dialog is open. Once it has a value, the inner one is the
// index of the pressed button, 0 for Remove, or empty for a dialog closed without a choice.
QCoro::Task<> awaitDialog(QWidget* host, std::optional<std::optional<int>>* answer) {
    auto dialog = showDialog(host, "Remove device?", "The device will be signed out.", {"Remove", "Cancel"});
    *answer = co_await std::move(dialog);
}

// Adds the gate and its window to the API fixture, which brings the backend, the client, the
// preferences and the secure store.
class SignInGateTest : public testing::ApiFixture {
protected:
    // The base goes first because the backend and the client are used right below.
    void SetUp() override {
        ApiFixture::SetUp();
        backend.on<usermanager::ListSubscriptionsRequest, usermanager::ListSubscriptionsResponse>(
            kUserManager, "ListSubscriptions", [](const auto&, const auto&) {
                usermanager::ListSubscriptionsResponse answer;
                answer.set_success(true);
                return answer;
            });
        // Reads `active` at the time of each request, so a test can end the subscription between
        // two refreshes.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [this](const auto&, const auto&) { return snapshotOf(active); });
        xray = std::make_unique<XrayConnectionService>(*client);
        store = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), AccountStoreHooks{}});
        window.resize(420, 640);
        // The frame's language is set on the window, and the gate finds it from there; the tests
        // expect Russian messages for this reason.
        AppLocalizations::provide(&window, AppLanguage::ru);
        // openGate adds the gate to this layout, so it has to exist before.
        new QVBoxLayout(&window);
    }

    // The gate works on the store and the client, so it goes before the base takes its parts down.
    // If a test has deleted it already, the pointer is null and the delete does nothing.
    void TearDown() override {
        delete gate.data();
        ApiFixture::TearDown();
    }

    // The client and the account store over `keys` instead of the fixture's store in memory.
    void useSecureStore(std::shared_ptr<SecureStore> keys) {
        // Taken down from the top: the store uses the connection service, and both use the client
        // that is replaced below. A gate over the old store must be deleted before this is called.
        store.reset();
        xray.reset();
        SecureStorage storage(std::move(keys), preferences);
        client = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                             ClientIdentityProvider(storage, "direct"), backend.endpoint());
        xray = std::make_unique<XrayConnectionService>(*client);
        store = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), AccountStoreHooks{}});
    }

    // Without arguments the gate has no version policy to wait for and no check on whether the
    // session is kept. The window becomes its parent, and `gate` only watches it.
    void openGate(ClientVersionPolicyService* versionPolicy = nullptr, std::function<bool()> sessionKept = {}) {
        gate = new SignInScreen({*store, versionPolicy, scheduler, [this] { return countStop(&vpnStops); }, {},
                                 [] { return new AppShellPlaceholder; }, std::move(sessionKept)},
                                &window);
        window.layout()->addWidget(gate);
        window.show();
        // Every page brought to the front from now on.
        auto* stack = gate->findChild<QStackedLayout*>();
        ASSERT_TRUE(stack);
        // Connected after the gate is built, so the page it starts on is not recorded. The gate is
        // the context object, which ends the connection along with it.
        QObject::connect(stack, &QStackedLayout::currentChanged, gate, [this, stack](int index) {
            pages.push_back(stack->widget(index));
        });
    }

    std::size_t snapshotCalls() const { return backend.callsTo(kXrayManager, "GetClientAppSnapshot").size(); }

    // A stored session restored and the hand-off played: the shell is in front.
    void restoreToShell() {
        // Needs `active` to be true, as without a subscription the status would not reach
        // authorized.
        storeTokens("access-1", "refresh-1", "user-1");
        openGate();
        ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
        // The hand-off runs on virtual time, so one step plays it whole.
        scheduler->advance(PostAuthHandoffScreen::kDuration);
        ASSERT_TRUE(gate->appShell());
        ASSERT_EQ(gate->currentPage(), gate->appShell());
        // Drops the hand-off and the shell from the record, so a test sees only the page changes
        // it causes.
        pages.clear();
    }

    // The gate's timers and the store's clock share this scheduler, so advancing it moves both.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    bool active = true;
    int vpnStops = 0;
    QWidget window;
    // Turns null when the gate is deleted, be it by a test, by TearDown or along with its window.
    QPointer<SignInScreen> gate;
    // Pages may be deleted while still listed here, so the entries are compared as addresses and
    // not dereferenced.
    std::vector<QWidget*> pages;
};

TEST_F(SignInGateTest, StoredSessionRestoresThroughProgressAndHandoffToTheShell) {
    storeTokens("access-1", "refresh-1", "user-1");
    openGate();
    // True straight after opening, before any answer has come: the sign-in page does not flash up
    // in front of a restore.
    EXPECT_EQ(gate->currentPage(), gate->progressPage());
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    // loading and checkingSubscription on the progress page, then authorized: the hand-off.
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_TRUE(gate->handoff());
    EXPECT_EQ(pages[0], gate->handoff());
    EXPECT_EQ(snapshotCalls(), 1u);

    // 1780 ms in, the hand-off is still in front and the shell does not exist yet; the next 20 ms
    // complete the 1.8 s and bring it.
    scheduler->advance(PostAuthHandoffScreen::kDuration - 20ms);
    EXPECT_EQ(gate->currentPage(), gate->handoff()) << "the hand-off plays its 1.8 s";
    EXPECT_FALSE(gate->appShell());
    scheduler->advance(20ms);
    ASSERT_TRUE(gate->appShell());
    EXPECT_EQ(gate->currentPage(), gate->appShell());
    EXPECT_FALSE(gate->handoff());
    EXPECT_EQ(vpnStops, 0);

    // Authorized: the quiet refresh every 30 s.
    ASSERT_TRUE(gate->state().periodicRefreshRunning());
    // One period at a time, with a wait for its request, so that the two refreshes are seen as
    // separate calls after the restore's first.
    scheduler->advance(SignInScreenState::kPeriodicRefresh);
    ASSERT_TRUE(spinUntil([&] { return snapshotCalls() == 2u; }));
    scheduler->advance(SignInScreenState::kPeriodicRefresh);
    ASSERT_TRUE(spinUntil([&] { return snapshotCalls() == 3u; }));
    EXPECT_EQ(gate->currentPage(), gate->appShell()) << "the quiet refresh shows no progress page";
}

TEST_F(SignInGateTest, NoStoredSessionShowsSignInAndStopsTheVpnOnce) {
    openGate();
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
    ASSERT_TRUE(spinUntil([&] { return vpnStops > 0; }));
    // The condition is never met, so this just runs the event loop for 50 ms of real time, in
    // which a second stop would show up.
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(vpnStops, 1) << "the listener and the end of the restore report one change";
    EXPECT_EQ(gate->currentPage(), gate->signInPage());
    EXPECT_FALSE(gate->state().periodicRefreshRunning());
    // Long enough for four periods of the quiet refresh, none of which may ask the backend while
    // nobody is signed in.
    scheduler->advance(2min);
    EXPECT_EQ(snapshotCalls(), 0u);
    EXPECT_EQ(vpnStops, 1);
}

// A secure store that fails to read at launch: nobody is signed in, and the user is told why, instead
// of a progress page that never ends.
TEST_F(SignInGateTest, AnUnreadableStoredSessionShowsSignInWithAMessage) {
    storeTokens("access-1", "refresh-1", "user-1");
    // Set after the tokens are written, so a session does exist and only reading it fails.
    secure->setUnreachable(true);
    openGate();
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
    EXPECT_EQ(gate->currentPage(), gate->signInPage());
    ASSERT_TRUE(spinUntil([&] { return SnackBar::current(gate) != nullptr; }));
    EXPECT_EQ(SnackBar::current(gate)->text(), storedSessionUnreadableText(currentAppLocalizations()));
    // With no token read there is nothing to ask the backend with, so the failure must show
    // without a request.
    EXPECT_EQ(snapshotCalls(), 0u);
    ASSERT_TRUE(spinUntil([&] { return vpnStops == 1; }));
}

// A stored access token with a byte no request header may carry is no session: the launch shows the
// sign-in page and the stored session is gone, instead of a signed-in shell whose every call fails.
// Both in memory and, when the run has a D-Bus session (scripts/test), on the real keyring.
TEST_F(SignInGateTest, AStoredTokenThatCannotBeSentShowsSignInAndRemovesTheSession) {
    std::vector<std::pair<const char*, std::shared_ptr<SecureStore>>> stores = {{"in memory", secure}};
    // The keyring store gets a new random name in each run, so it meets neither the user's entries
    // nor those of another run.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        stores.push_back({"keyring", std::make_shared<KeychainSecureStore>(
                                         QStringLiteral("com.quennaford.zelvo.test-") +
                                         QUuid::createUuid().toString(QUuid::Id128))});
    for (const auto& [name, keys] : stores) {
        SCOPED_TRACE(name);
        // The gate of the round before stands on the store that useSecureStore is about to
        // replace, so it goes first.
        delete gate.data();
        // The carriage return and line feed inside the token would end a header line, which is why
        // it cannot be sent. The other two entries are well formed and show that the whole session
        // goes, not just the bad part.
        for (const auto& [key, value] : {std::pair{kAccessTokenKey, "tok\r\nen-4e1"}, std::pair{kRefreshTokenKey, "refresh-1"},
                                         std::pair{kUserIdKey, "user-1"}})
            runTask(keys->write(key, value));
        useSecureStore(keys);
        // Starts before the gate opens, since the restore that logs the refusal begins there.
        LogCapture log;
        openGate();
        ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
        EXPECT_EQ(gate->currentPage(), gate->signInPage());
        EXPECT_EQ(snapshotCalls(), 0u);
        for (const char* key : {kAccessTokenKey, kRefreshTokenKey, kUserIdKey})
            EXPECT_EQ(runTask(keys->read(key)), std::nullopt) << key;
        EXPECT_TRUE(log.contains("The stored access token cannot be sent"));
        // The log may tell that a token was refused but not show it: the part behind the line
        // break is looked for in each line.
        for (const std::string& line : log.lines()) EXPECT_EQ(line.find("en-4e1"), std::string::npos) << line;
    }
}

// A secure store that fell back to memory: the user hears once that the sign-in ends with the program.
TEST_F(SignInGateTest, ASessionKeptInMemoryOnlyIsSaidOnce) {
    bool kept = true;
    storeTokens("access-1", "refresh-1", "user-1");
    // Captured by reference, so the test can change the answer while the gate is open.
    openGate(nullptr, [&kept] { return kept; });
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    EXPECT_FALSE(SnackBar::current(gate)) << "said while the session is kept";

    kept = false;  // the keyring was refused later on
    // A refresh makes the gate ask again whether the session is kept, which is how a store that
    // fell back later is noticed.
    auto refreshing = store->refreshSession();
    runTask(std::move(refreshing));
    ASSERT_TRUE(SnackBar::current(gate));
    const QString said = SnackBar::current(gate)->text();
    EXPECT_TRUE(said.contains("Zelvo VPN")) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("Системное"))) << "in the frame's language";
    // The first message has to be gone before the sign-out, or a repeated one could not be told
    // from it.
    scheduler->advance(SignInScreenState::kMessageDuration);
    ASSERT_TRUE(spinUntil([&] { return !SnackBar::current(gate); }));
    auto leaving = store->logout();
    runTask(std::move(leaving));
    EXPECT_FALSE(SnackBar::current(gate)) << "said twice";
}

TEST_F(SignInGateTest, SignOutFromTheShellStopsTheVpnAndEndsTheShell) {
    restoreToShell();
    // Watches the shell itself, so the check below shows that it was destroyed and not merely
    // hidden behind the sign-in page.
    QPointer<QWidget> shell = gate->appShell();
    auto leaving = store->logout();
    runTask(std::move(leaving));
    ASSERT_TRUE(spinUntil([&] { return vpnStops == 1; }));
    EXPECT_EQ(gate->currentPage(), gate->signInPage());
    EXPECT_FALSE(shell);
    EXPECT_FALSE(gate->state().periodicRefreshRunning());
}

TEST_F(SignInGateTest, RefreshWhileTheShellIsShownKeepsTheShellItsDialogAndTheAwaitingCoroutine) {
    restoreToShell();
    QPointer<QWidget> shell = gate->appShell();
    std::optional<std::optional<int>> answer;
    // Runs detached, as the program's own dialogs would, so nothing in the test body holds the
    // coroutine while the refresh goes on.
    spawn(awaitDialog(shell, &answer), "test dialog");
    // Searched from the window because the dialog sits there and not inside the shell that opened
    // it.
    QPointer<QWidget> dialog = window.findChild<QWidget*>("dialog");
    ASSERT_TRUE(dialog);

    // A full refresh (after a purchase, say) passes through checkingSubscription.
    auto refreshing = store->refreshSession();
    runTask(std::move(refreshing));
    // Exactly two changes, progress and shell: a second hand-off would have added a third.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], gate->progressPage()) << "the progress page shows over the shell";
    EXPECT_EQ(pages[1], shell.data()) << "back to the same shell, without a second hand-off";
    EXPECT_FALSE(gate->handoff());
    // Passes the time by which any hidden second hand-off would have ended, and the shell must
    // still be in front.
    scheduler->advance(PostAuthHandoffScreen::kFallback);
    EXPECT_EQ(gate->currentPage(), shell.data());

    ASSERT_TRUE(shell);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(answer.has_value());
    // The first button found is Remove, so the click must reach the waiting coroutine as index 0.
    auto* remove = dialog->findChild<QPushButton*>();
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<int>(0));
}

// The progress page hides the hand-off: its animation stops, and the fallback ends it at 2.4 s.
TEST_F(SignInGateTest, RefreshDuringTheHandoffNeitherRestartsItNorShowsTheShellEarly) {
    storeTokens("access-1", "refresh-1", "user-1");
    openGate();
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    // The hand-off is 1 s old when the refresh covers it.
    scheduler->advance(1s);
    QPointer<PostAuthHandoffScreen> handoff = gate->handoff();
    ASSERT_TRUE(handoff);
    auto refreshing = store->refreshSession();
    runTask(std::move(refreshing));
    // The same object as before: the refresh brings the old hand-off back instead of building a
    // new one that would count from zero.
    EXPECT_EQ(gate->handoff(), handoff.data());
    EXPECT_EQ(gate->currentPage(), handoff.data());
    // 1 s and 800 ms make 1.8 s, when an undisturbed animation would have ended. It was stopped,
    // so the shell must not appear.
    scheduler->advance(800ms);
    EXPECT_EQ(gate->currentPage(), handoff.data());
    EXPECT_FALSE(gate->appShell());
    // The remaining 600 ms complete the fallback's 2.4 s, counted from the start of the hand-off
    // and not from the refresh.
    scheduler->advance(PostAuthHandoffScreen::kFallback - 1800ms);
    ASSERT_TRUE(gate->appShell());
    EXPECT_EQ(gate->currentPage(), gate->appShell());
}

TEST_F(SignInGateTest, ForegroundReturnRefreshesOnceAfterTheDelayOnlyWhileAuthorized) {
    restoreToShell();
    // The restore has already made a call, so later ones are counted from here.
    const std::size_t before = snapshotCalls();
    gate->state().didChangeAppLifecycleState(Qt::ApplicationActive);
    scheduler->advance(1s);
    gate->state().didChangeAppLifecycleState(Qt::ApplicationActive);  // restarts the delay
    scheduler->advance(1s);
    // 2 s after the first return but 1 s after the second: still waiting, because the second one
    // started the delay anew.
    EXPECT_TRUE(gate->state().resumeRefreshPending());
    gate->state().didChangeAppLifecycleState(Qt::ApplicationInactive);  // ignored
    // Now 1.5 s after the second return. Going inactive in between neither cancelled nor restarted
    // the delay.
    scheduler->advance(500ms);
    ASSERT_TRUE(spinUntil([&] { return snapshotCalls() == before + 1; }));
    // Gives a second refresh, left over from the first return, real time to show itself.
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(snapshotCalls(), before + 1);

    // Without a subscription neither timer runs.
    active = false;
    auto refreshing = store->refreshSession();
    runTask(std::move(refreshing));
    ASSERT_EQ(store->status().value(), AuthGateStatus::noSubscription);
    EXPECT_FALSE(gate->state().periodicRefreshRunning());
    // Includes the refresh just made, so any further call would come from a timer that should be
    // stopped.
    const std::size_t after = snapshotCalls();
    gate->state().didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_FALSE(gate->state().resumeRefreshPending());
    scheduler->advance(2min);
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(snapshotCalls(), after);
}

TEST_F(SignInGateTest, MessagesWaitForTheOneShown) {
    openGate();
    gate->state().showMessage("first");
    gate->state().showMessage("second", true);
    ASSERT_TRUE(SnackBar::current(gate));
    EXPECT_EQ(SnackBar::current(gate)->text(), "first");
    // One millisecond before its time is up the first message is still there: a waiting one does
    // not cut it short.
    scheduler->advance(SignInScreenState::kMessageDuration - 1ms);
    ASSERT_TRUE(SnackBar::current(gate));
    EXPECT_EQ(SnackBar::current(gate)->text(), "first");
    scheduler->advance(1ms);
    // The event loop has to run between two messages, so the change is awaited and not read at
    // once.
    ASSERT_TRUE(spinUntil([&] { return SnackBar::current(gate) && SnackBar::current(gate)->text() == "second"; }));
    scheduler->advance(SignInScreenState::kMessageDuration);
    ASSERT_TRUE(spinUntil([&] { return !SnackBar::current(gate); }));
    // With the queue empty again a message shows at once, which proves that the queue is not left
    // in a waiting state.
    gate->state().showMessage("third");
    ASSERT_TRUE(SnackBar::current(gate));
    EXPECT_EQ(SnackBar::current(gate)->text(), "third");
}

TEST_F(SignInGateTest, RestoreWaitsForThePolicyAndRefusedFeaturesShowTheRefusal) {
    usermanager::GetClientVersionPolicyResponse policy;
    policy.set_success(true);
    policy.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
    // The version as a whole is supported and a single feature is turned off, so the sign-in goes
    // through and just that feature is refused.
    policy.add_features_disabled("payment_v1");
    backend.on<usermanager::GetClientVersionPolicyRequest, usermanager::GetClientVersionPolicyResponse>(
        kUserManager, "GetClientVersionPolicy", [&](const auto&, const auto&) { return policy; });
    SettingsStore settings(preferences);
    // This controller is given English, while the refusal below is expected in Russian: the text
    // follows the frame and not the controller.
    AppearanceController appearance(settings, [] { return std::vector<std::string>{"en-US"}; });
    ClientVersionPolicyService versionPolicy(*client, appearance, scheduler->clock());

    storeTokens("access-1", "refresh-1", "user-1");
    openGate(&versionPolicy);
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    const auto policyCalls = backend.callsTo(kUserManager, "GetClientVersionPolicy");
    const auto snapshots = backend.callsTo(kXrayManager, "GetClientAppSnapshot");
    ASSERT_EQ(policyCalls.size(), 1u);
    ASSERT_EQ(snapshots.size(), 1u);
    // Arrival times are compared because both calls are finished by now, and their counts alone
    // would not show the order.
    EXPECT_LE(policyCalls[0].arrivedAt, snapshots[0].arrivedAt) << "the policy is asked before the restore";

    auto allowed = gate->state().ensureFeatureAllowed("vpn_connection_v1");
    EXPECT_TRUE(runTask(std::move(allowed)));
    // An allowed feature must pass silently, which also makes sure that the message below comes
    // from the refused one.
    EXPECT_FALSE(SnackBar::current(gate));
    auto refused = gate->state().ensureFeatureAllowed("payment_v1");
    EXPECT_FALSE(runTask(std::move(refused)));
    ASSERT_TRUE(SnackBar::current(gate));
    // The policy names no text of its own: the standard one, in the frame's language.
    EXPECT_EQ(SnackBar::current(gate)->text(),
              QString("Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить."));
    // The policy service is a local of this test and would be gone by TearDown, so the gate that
    // uses it is deleted here.
    delete gate.data();
}

// ---- the hand-off --------------------------------------------------------------------------------

TEST(PostAuthHandoffTest, EasingCurveAndEmblemFrames) {
    EXPECT_DOUBLE_EQ(easeInOut(0), 0);
    EXPECT_DOUBLE_EQ(easeInOut(1), 1);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-9);
    // The curve's point at parameter 0.25: x = 0.274375, y = 0.15625.
    EXPECT_NEAR(easeInOut(0.274375), 0.15625, 1e-9);
    // The curve is symmetric about its middle, so eased values at equal distances from both ends
    // add up to 1.
    EXPECT_NEAR(easeInOut(0.2) + easeInOut(0.8), 1, 1e-9);

    // `t` is linear progress from 0 to 1, and the other values are what the emblem must show then;
    // a negative dy is upwards.
    struct Case {
        double t, opacity, dx, dy, scale;
    };
    // With e as the eased value, the rows fit an offset of (60e, -250e) and a scale of (1 - |e -
    // 0.3|) * 0.4 + 0.8. At e = 0.15625 that is 0.85625 * 0.4 + 0.8 = 1.1425, and the peak of 1.2
    // lies at e = 0.3.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 1.08},                     // invisible, in the middle
        {0.5, 1, 30, -125, 1.12},               // half way up, fully shown
        {0.274375, 1, 60 * 0.15625, -250 * 0.15625, (1 - (0.3 - 0.15625)) * 0.4 + 0.8},
        {1, 0, 60, -250, 0.92},                 // gone, up and to the right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const HandoffEmblemFrame frame = handoffEmblemFrame(c.t);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9);
        EXPECT_NEAR(frame.offset.x(), c.dx, 1e-9);
        EXPECT_NEAR(frame.offset.y(), c.dy, 1e-9);
        EXPECT_NEAR(frame.scale, c.scale, 1e-9);
    }
    // Fading: in over the first tenth of the eased value, out over its last 8 %.
    const double fadeIn = handoffEmblemFrame(0.1).opacity;
    EXPECT_GT(fadeIn, 0);
    EXPECT_LT(fadeIn, 1);
    // The eased value at 0.1 is about 0.02, so the opacity is about 0.2: fading follows the eased
    // value and not the time.
    EXPECT_NEAR(handoffEmblemFrame(0.1).opacity, easeInOut(0.1) / 0.1, 1e-9);
    // Near the end about 0.0017 of the eased way is left, and divided by 0.08 that gives an
    // opacity of about 0.02.
    EXPECT_NEAR(handoffEmblemFrame(0.97).opacity, (1 - easeInOut(0.97)) / 0.08, 1e-9);
}

TEST(PostAuthHandoffTest, EndsOnceByTheAnimationOrElseByTheFallback) {
    // Shared by the three blocks below, so a timer that one hand-off left behind would show in the
    // pending count.
    auto scheduler = std::make_shared<VirtualScheduler>();
    {
        PostAuthHandoffScreen handoff(scheduler);
        int finished = 0;
        QObject::connect(&handoff, &PostAuthHandoffScreen::finished, [&] { ++finished; });
        scheduler->advance(PostAuthHandoffScreen::kDuration - 1ms);
        EXPECT_EQ(finished, 0);
        EXPECT_LT(handoff.progress(), 1);
        scheduler->advance(1ms);
        EXPECT_EQ(finished, 1);
        // Finishing by hand after the animation's end must not send the signal a second time, nor
        // may the fallback in the 10 s that follow.
        handoff.finish();
        scheduler->advance(10s);
        EXPECT_EQ(finished, 1);
        // The end by animation also takes the fallback's timer away.
        EXPECT_EQ(scheduler->pendingTimers(), 0u);
    }
    {
        PostAuthHandoffScreen handoff(scheduler);
        int finished = 0;
        QObject::connect(&handoff, &PostAuthHandoffScreen::finished, [&] { ++finished; });
        scheduler->advance(500ms);
        // Stops the animation alone; the fallback keeps counting from the start of the hand-off.
        handoff.cancelAnimation();
        // 500 ms and 1.8 s make 2.3 s: past the animation's regular end but short of the fallback.
        scheduler->advance(PostAuthHandoffScreen::kDuration);
        EXPECT_EQ(finished, 0) << "a stopped animation does not finish";
        // 2400 - 1800 - 500 leaves the last 100 ms.
        scheduler->advance(PostAuthHandoffScreen::kFallback - PostAuthHandoffScreen::kDuration - 500ms);
        EXPECT_EQ(finished, 1) << "the fallback ends it at 2.4 s";
        EXPECT_TRUE(handoff.done());
    }
    {
        auto* handoff = new PostAuthHandoffScreen(scheduler);
        // Deleted while its animation and its fallback are both still due, so the destructor has
        // to cancel them.
        delete handoff;
        EXPECT_EQ(scheduler->pendingTimers(), 0u) << "a hand-off torn down leaves no timer behind";
        // A timer that had outlived the screen would fire in this step and reach a deleted object.
        scheduler->advance(5s);
    }
}

}  // namespace
}  // namespace zelvo
