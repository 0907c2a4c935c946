// The status-bar menu end to end over the real parts: App's controller and actions on one end of a
// real channel, the program's TrayManager on the other (with the recording status bar in place of the
// system's), and Connect and Disconnect going through the home controller, signed in to the fake
// backend, over the VPN channel and the scriptable system VPN.
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "app/shell/tray/desktop_tray_actions.h"
#include "app/shell/tray/desktop_tray_controller.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "app/connection/locations/location_title.h"
#include "macos/Runner/tray/tray_manager.h"
#include "testing/system_fakes/recording_status_bar.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

class TrayThroughHomeTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        if (HasFatalFailure()) return;
        createState();
        if (HasFatalFailure()) return;
        tray->setup(messengers.hostSide());
        connection = std::make_shared<HomeTrayConnection>(*xray);
        attached = connection->attach(*state);
        DesktopTrayWiring wiring;
        wiring.messenger = messengers.appSide();
        wiring.connection = connection;
        wiring.mayConnect = [this] { return trayMayConnect(*account, *policy); };
        wiring.icon.folder = iconDir.path();
        controller = std::make_unique<DesktopTrayController>(messengers.appSide(), wiring.icon);
        actions = std::make_unique<DesktopTrayActions>(DesktopTrayActions::Dependencies{
            [this] { return controller.get(); }, wiring, wm, scheduler,
            [this]() -> QCoro::Task<> {
                ++signInShown;
                co_return;
            },
            {}});
        ASSERT_EQ(finish(controller->initialize(actions->labelBuilder(), actions->connectedGetter(), actions->handlers())),
                  nullptr);
        ASSERT_TRUE(controller->isInitialized());
    }
    void TearDown() override {
        actions.reset();
        controller.reset();
        attached.reset();
        tray.reset();
        HomeFixture::TearDown();
    }

    // The menu the program holds: titles, "(off)" after a disabled entry, "-" for a separator.
    std::vector<std::string> menu() const {
        std::vector<std::string> out;
        for (const auto& item : tray->menu().items())
            out.push_back(item.isSeparator() ? "-" : item.title() + (item.isEnabled() ? "" : " (off)"));
        return out;
    }
    // Clicks the status item and chooses the entry whose action is `id`, as the user does.
    void choose(const std::string& id) {
        auto item = bar->currentItem();
        ASSERT_TRUE(item && item->button());
        item->button()->mouseUp(system::StatusBarButton::leftMouseUp);
        const auto& items = tray->menu().items();
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            if (items[static_cast<std::size_t>(i)].representedObject() == id) return item->selectOpenMenuItem(i);
        FAIL() << "no entry " << id;
    }

    QTemporaryDir iconDir;
    std::shared_ptr<system::RecordingStatusBar> bar = std::make_shared<system::RecordingStatusBar>();
    std::unique_ptr<TrayManager> tray = std::make_unique<TrayManager>(bar);
    std::shared_ptr<RecordingWindowManager> wm = std::make_shared<RecordingWindowManager>();
    std::shared_ptr<HomeTrayConnection> connection;
    std::shared_ptr<void> attached;
    std::unique_ptr<DesktopTrayController> controller;
    std::unique_ptr<DesktopTrayActions> actions;
    int signInShown = 0;
};

TEST_F(TrayThroughHomeTest, ConnectAndDisconnectFromTheMenuGoThroughTheHomeController) {
    const ServerEntry selected = *state->selectedServer();
    // The location as the home screen titles it ("Germany", not the server's own name).
    const std::string title = locationTitle(selected, lookupAppLocalizations(AppLanguage::en)).toStdString();
    EXPECT_NE(title, selected.name);
    EXPECT_EQ(menu(), (std::vector<std::string>{"Status: Disconnected (off)", "Location: " + title + " (off)", "-",
                                                "Show window", "Connect", "Disconnect (off)", "Reconnect (off)", "-",
                                                "Settings", "-", "Exit"}));

    choose("connect");
    ASSERT_TRUE(run([&] { return state->connectionState().phase == ConnectionPhase::connected && menu()[0] == "Status: Connected (off)"; }));
    EXPECT_EQ(packetTunnelStatus(), "connected");
    EXPECT_EQ(menu()[4], "Connect (off)");
    EXPECT_EQ(menu()[5], "Disconnect");
    // The home controller's own sequence ran: Connecting was shown for its minimum time.
    ASSERT_TRUE(enteredAt(ConnectionPhase::connecting) && enteredAt(ConnectionPhase::connected));
    EXPECT_GE(*enteredAt(ConnectionPhase::connected) - *enteredAt(ConnectionPhase::connecting), 450ms);

    choose("disconnect");
    ASSERT_TRUE(run([&] { return state->connectionState().phase == ConnectionPhase::disconnected && menu()[4] == "Connect"; }));
    EXPECT_TRUE(state->userDisconnected());
    EXPECT_EQ(signInShown, 0);
}

// The location line names what the home screen has selected, also when that changes after the menu
// was sent: the menu starts before the home screen, whose locations load later, and the user may pick
// another location at any time. Without a home screen it names the built-in location (none here).
TEST_F(TrayThroughHomeTest, TheLocationLineFollowsTheHomeScreensSelection) {
    const auto titled = [](const ServerEntry& entry) {
        return "Location: " + locationTitle(entry, lookupAppLocalizations(AppLanguage::en)).toStdString() + " (off)";
    };
    attached.reset();
    EXPECT_TRUE(run([&] { return menu()[1] == "Location: not selected (off)"; })) << menu()[1];

    // A new home screen, shown before its locations have loaded.
    createState(false);
    attached = connection->attach(*state);
    ASSERT_TRUE(run([&] { return !state->serversLoading() && state->selectedServer(); }, 30s));
    const ServerEntry first = *state->selectedServer();
    EXPECT_TRUE(run([&] { return menu()[1] == titled(first); })) << menu()[1];
    settleLatencies();

    // Another location chosen on the home screen.
    std::optional<ServerEntry> other;
    for (const auto& entry : state->servers())
        if (titled(entry) != titled(first)) other = entry;
    ASSERT_TRUE(other) << "the fake backend lists one location only";
    state->selectServer(*other);
    EXPECT_TRUE(run([&] { return menu()[1] == titled(*other); })) << menu()[1];
}

TEST_F(TrayThroughHomeTest, SignedOutConnectShowsTheSignInAndTheHomeControllerStaysIdle) {
    auto signingOut = account->logout();
    ASSERT_EQ(finish(std::move(signingOut)), nullptr);
    ASSERT_EQ(account->status().value(), AuthGateStatus::unauthenticated);
    history.clear();
    choose("connect");
    ASSERT_TRUE(run([&] { return signInShown == 1; }, 10s));
    pass(5s);
    EXPECT_FALSE(enteredAt(ConnectionPhase::connecting));
    EXPECT_EQ(packetTunnelStatus(), "none");
}

// The menu's Connect is refused, and the sign-in shown, when the freshly fetched policy switches the
// connection off, and when the account signs out while that fetch is under way; nothing starts, also
// without a home screen (where the built-in location would start).
TEST_F(TrayThroughHomeTest, ARefusedFeatureOrASignOutDuringThePolicyFetchStartsNothing) {
    attached.reset();
    refuseFeature("vpn_connection_v1", "Connections are paused");
    choose("connect");
    ASSERT_TRUE(run([&] { return signInShown == 1; }, 10s));
    pass(5s);
    EXPECT_EQ(packetTunnelStatus(), "none");

    // The policy allows it, but its answer waits until the account has signed out.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    api.backend.on<usermanager::GetClientVersionPolicyRequest, usermanager::GetClientVersionPolicyResponse>(
        kUserManager, "GetClientVersionPolicy", [asked, release](const auto&, const auto&) {
            *asked = true;
            for (int i = 0; i < 2000 && !*release; ++i) QThread::msleep(5);
            usermanager::GetClientVersionPolicyResponse answer;
            answer.set_success(true);
            answer.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
            answer.set_severity(usermanager::CLIENT_VERSION_POLICY_SEVERITY_INFO);
            answer.set_cache_ttl_seconds(60);
            return answer;
        });
    choose("connect");
    ASSERT_TRUE(run([&] { return asked->load(); }, 10s));
    ASSERT_EQ(finish(account->logout()), nullptr);
    *release = true;
    ASSERT_TRUE(run([&] { return signInShown == 2; }, 10s));
    pass(5s);
    EXPECT_EQ(packetTunnelStatus(), "none");
}

}  // namespace
}  // namespace zelvo::testing
