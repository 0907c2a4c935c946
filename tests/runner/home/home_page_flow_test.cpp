// The home page over a real HomePageState and the real parts behind it: presses on the page run the
// connect and disconnect sequences, and the page follows every step they publish (texts, colours,
// enabled states, the session time), down to the state going with the page.
#include <functional>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/connection/home/ui/connect_button.h"
#include "app/connection/home/ui/connection_card.h"
#include "app/connection/home/ui/home_chips.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/home/ui/home_presentation.h"
#include "app/connection/locations/chooser/location_card.h"
#include "app/connection/locations/chooser/location_chooser_sheet.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/connection/locations/location_title.h"
#include "app/connection/monitors/unstable_connection_notice.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "macos/Runner/tray/tray_manager.h"
#include "macos/system/vpn/linux_vpn_system.h"
#include "testing/system_fakes/recording_status_bar.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

class HomePageFlowTest : public HomeFixture {
protected:
    // The page over a new state (which the page starts), in an English frame, shown.
    // With `realDialogs`, the other-VPN and unstable-connection dialogs are the real ones over the page.
    void createPage(bool realDialogs = false) {
        HomePageDependencies d = dependencies();
        if (realDialogs) d.sheets = recordingHomeSheets(sheets, homeSheetsOver([this]() -> QWidget* { return page.data(); }));
        frame = std::make_unique<QWidget>();
        AppLocalizations::provide(frame.get(), language);
        auto* layout = new QVBoxLayout(frame.get());
        page = new HomePage(std::make_unique<HomePageState>(std::move(d)), account->trafficPlan(), scheduler);
        layout->addWidget(page);
        frame->resize(530, 810);
        frame->show();
        ASSERT_TRUE(run([&] { return !page->state().serversLoading() && page->state().selectedServer(); }, 30s));
        ASSERT_TRUE(run([&] { return page->state().connectionState().phase != ConnectionPhase::initial; }));
        run([&] {
            for (const auto& s : page->state().servers())
                if (!s.latencyChecked) return false;
            return true;
        }, 30s);
    }

    void TearDown() override {
        frame.reset();
        HomeFixture::TearDown();
    }

    QString statusText() const { return page->findChild<QLabel*>("statusText")->text(); }
    ConnectButton* button() const { return page->view()->card()->connectButton(); }
    QPushButton* disconnectButton() const { return page->findChild<QPushButton*>("disconnectButton"); }
    bool shown(const char* name) const { return page->findChild<QWidget*>(name)->isVisibleTo(page); }

    std::unique_ptr<QWidget> frame;
    QPointer<HomePage> page;
};

TEST_F(HomePageFlowTest, PressesRunTheSequencesAndThePageFollowsEachStep) {
    createPage();
    EXPECT_EQ(statusText(), QString("Tap to connect"));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_FALSE(shown("trafficStatsRow"));
    EXPECT_EQ(page->findChild<QLabel*>("locationCount")->text(),
              QString("Locations: %1").arg(page->state().servers().size()));
    // The demo account's balance.
    EXPECT_TRUE(shown("trafficBadge"));
    EXPECT_EQ(page->findChild<TrafficBadge*>("trafficBadge")->text(),
              formatTrafficGb(account->trafficPlan().value().trafficBalanceBytes) + " GB");

    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    ASSERT_TRUE(run([&] { return page->state().busy(); }));
    EXPECT_EQ(statusText(), QString("Connecting..."));
    EXPECT_EQ(button()->look().fill, homecolours::kAmber);
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->pulsePeriod(), std::chrono::milliseconds(1400));
    EXPECT_FALSE(shown("sessionTime"));

    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 120s));
    EXPECT_EQ(statusText(), QString("Connected"));
    EXPECT_EQ(button()->look().fill, homecolours::kGreen);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(disconnectButton()->isVisibleTo(page));
    EXPECT_TRUE(disconnectButton()->isEnabled());
    EXPECT_TRUE(shown("trafficStatsRow"));
    EXPECT_TRUE(shown("locationCard"));
    pass(std::chrono::milliseconds(3000));
    EXPECT_TRUE(shown("sessionTime"));
    EXPECT_GE(page->state().connectedSeconds().value(), 2);
    EXPECT_EQ(page->findChild<QLabel*>("sessionTime")->text(),
              formatSessionTime(page->state().connectedSeconds().value()));

    QTest::mouseClick(disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return page->state().disconnecting(); }));
    EXPECT_EQ(statusText(), QString("Disconnecting..."));
    EXPECT_EQ(button()->look().fill, homecolours::kRed);
    EXPECT_TRUE(disconnectButton()->isVisibleTo(page));
    EXPECT_FALSE(disconnectButton()->isEnabled());
    EXPECT_TRUE(button()->overlayShown());

    ASSERT_TRUE(run([&] { return !page->state().busy(); }, 60s));
    EXPECT_EQ(statusText(), QString("Tap to connect"));
    EXPECT_FALSE(disconnectButton()->isVisibleTo(page));
    EXPECT_FALSE(button()->pulseActive());
    EXPECT_FALSE(shown("statusNote"));
    EXPECT_FALSE(shown("trafficStatsRow"));

    // The state goes with the page.
    frame.reset();
    EXPECT_TRUE(page.isNull());
    pass(std::chrono::milliseconds(6000));
}

// The tunnel drops and a reconnection waits: the note under the location panel says when it comes,
// whichever report of the drop came last, and it follows a change of language while it is up.
TEST_F(HomePageFlowTest, AWaitingReconnectionIsShownInTheLanguageOfThePage) {
    runTask(settings->setAutoReconnect(true));
    createPage();
    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 120s));
    xray->crashes().add({});
    for (const auto& c : vpn->saved(system::VpnManagerKind::tunnelProvider))
        vpn->setStatus(c.identifier, system::vpn_status::disconnected);
    ASSERT_TRUE(run([&] { return page->state().autoReconnect().isPending() && !page->state().connected(); }, 1s));
    pass(300ms);  // every report of the drop is in
    // The engine says it again (any status refresh publishes the state it finds).
    runTask(xray->refreshNativeStatus());
    pass(100ms);
    ASSERT_TRUE(page->state().autoReconnect().isPending());
    auto* note = page->findChild<QLabel*>("statusNote");
    EXPECT_TRUE(shown("statusNote"));
    EXPECT_EQ(note->text(), QString("Restoring VPN in 2 sec."));
    EXPECT_EQ(statusText(), QString("Tap to connect"));

    language = AppLanguage::ru;
    AppLocalizations::provide(frame.get(), language);
    QEvent change(QEvent::LanguageChange);
    for (QWidget* widget : frame->findChildren<QWidget*>()) QCoreApplication::sendEvent(widget, &change);
    EXPECT_EQ(note->text(), QString::fromUtf8("Восстанавливаем VPN через 2 сек."));
}

// While the window is hidden the session clock goes on without redrawing the page; shown again, the
// page catches up at once.
TEST_F(HomePageFlowTest, AHiddenPageSkipsTheSessionTicksAndCatchesUpWhenShown) {
    createPage();
    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 120s));
    pass(std::chrono::milliseconds(2500));
    auto* sessionTime = page->findChild<QLabel*>("sessionTime");
    const QString before = sessionTime->text();
    frame->hide();
    pass(std::chrono::milliseconds(3000));
    EXPECT_EQ(sessionTime->text(), before) << "the hidden page was redrawn every second";
    frame->show();
    drainEvents();
    EXPECT_EQ(sessionTime->text(), formatSessionTime(page->state().connectedSeconds().value()));
    EXPECT_NE(sessionTime->text(), before);
}

// Hidden, the connected page runs no clock of its own: the session ticker and the traffic readings
// stop, while the status sync goes on at its own pace. Shown again, the session time counts the
// seconds that passed and the counters are read at once. Both ways of leaving the screen count: the
// window hidden and the window minimised.
TEST_F(HomePageFlowTest, AHiddenWindowStopsTheScreensClocksAndResumesWithAFreshReading) {
    createPage();
    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 120s));
    pass(std::chrono::milliseconds(2500));
    ASSERT_TRUE(page->state().tickerRunning());
    ASSERT_TRUE(page->state().trafficStats().stats().value().active);

    struct Way {
        const char* name;
        std::function<void()> leave;
        std::function<void()> back;
    };
    const Way ways[] = {
        {"hidden", [&] { frame->hide(); }, [&] { frame->show(); }},
        {"minimised", [&] { frame->showMinimized(); }, [&] { frame->showNormal(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Just after a tick: the part of a second counted before leaving is known.
        const int before = page->state().connectedSeconds().value();
        ASSERT_TRUE(run([&] { return page->state().connectedSeconds().value() != before; }, 2s, 1ms));
        const int seconds = page->state().connectedSeconds().value();
        way.leave();
        drainEvents();
        EXPECT_FALSE(page->state().tickerRunning());
        EXPECT_FALSE(page->state().trafficStats().stats().value().active);
        const int reads = interfaces->reads();
        const std::size_t statusReads = callsStartingWith("loadAll").size();
        pass(std::chrono::milliseconds(12500));
        EXPECT_EQ(interfaces->reads(), reads) << "the counters were read while hidden";
        EXPECT_EQ(page->state().connectedSeconds().value(), seconds) << "the ticker ran while hidden";
        // The status sync watches the connection, not the window: every five seconds, hidden too.
        EXPECT_TRUE(page->state().statusSyncScheduled());
        EXPECT_GE(callsStartingWith("loadAll").size(), statusReads + 2) << "the status was not synced while hidden";

        way.back();
        drainEvents();
        EXPECT_EQ(page->state().connectedSeconds().value(), seconds + 12);
        EXPECT_TRUE(page->state().tickerRunning());
        EXPECT_EQ(page->findChild<QLabel*>("sessionTime")->text(), formatSessionTime(seconds + 12));
        // In step with the seconds already counted: the half second left over is not lost.
        pass(std::chrono::milliseconds(600));
        EXPECT_GT(interfaces->reads(), reads) << "no fresh reading when shown";
        EXPECT_TRUE(page->state().connected());
        EXPECT_EQ(page->state().connectedSeconds().value(), seconds + 13);
    }
}

// Two failed probes in a row while the system VPN stays up: the warning strip appears at the top of the
// page and the dialog opens over it; "OK" hides the strip. A second signal within ten minutes brings
// the strip back without the dialog.
TEST_F(HomePageFlowTest, ADegradedConnectionWithTheVpnUpShowsTheBannerAndTheDialog) {
    createPage(true);
    auto* banner = page->unstableBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisibleTo(page));
    EXPECT_EQ(page->view()->geometry().top(), 0) << "a hidden strip leaves no gap above the page";
    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 120s));

    probeReachable = false;
    // The dialog on screen, if one is (a closed one goes on a later turn of the event loop).
    const auto dialog = [&]() -> QWidget* {
        auto* shown = frame->findChild<QWidget*>("unstableConnectionDialog");
        return shown && shown->isVisible() ? shown : nullptr;
    };
    ASSERT_TRUE(run([&] { return dialog() != nullptr; }, 60s));
    EXPECT_TRUE(banner->isVisibleTo(page));
    EXPECT_LT(banner->geometry().top(), page->view()->geometry().top()) << "the strip is above the page";
    EXPECT_EQ(banner->messageLabel()->text(), QString("Connection dropped. Zelvo is restoring protection."));
    EXPECT_TRUE(page->state().connected()) << "an unstable connection is not stopped";
    QTest::mouseClick(dialog()->findChild<QPushButton*>("ok"), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return dialog() == nullptr; }));
    QTest::mouseClick(banner->okButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisibleTo(page));
    ASSERT_TRUE(run([&] { return page->view()->geometry().top() == 0; })) << "the page moves back up to the top";

    // Recovered, then degraded again ten seconds on (well within the ten minutes): the strip only.
    probeReachable = true;
    ASSERT_TRUE(run([&] { return !page->state().connectionUnstable().value(); }, 20s, 100ms));
    pass(std::chrono::milliseconds(10000), 1000ms);
    probeReachable = false;
    ASSERT_TRUE(run([&] { return banner->isVisibleTo(page); }, 60s));
    pass(std::chrono::milliseconds(1000));
    EXPECT_EQ(dialog(), nullptr);
}

// The program with its window closed to the status-bar menu while connected: the real menu (the
// program's TrayManager on the status bar of the tests), the root view that feeds it, the home page
// over its state, and the system VPN as this machine plays it, over a configurations file of the
// test's own.
class HiddenWindowTest : public HomePageFlowTest {
protected:
    void SetUp() override {
        HomePageFlowTest::SetUp();
        configurations = dir.filePath("data/zelvo-vpn/vpn-configurations.json");
        SetUpChannelOver(std::make_shared<system::LinuxVpnSystem>(configurations.toStdString(), scheduler));
        AppearanceController::setInstanceForTesting(
            std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en"}; }));
        trayManager = std::make_unique<TrayManager>(statusBar);
        trayManager->setup(messengers.hostSide());
    }
    void TearDown() override {
        homeAttachment.reset();
        root.reset();
        drainEvents();
        trayManager.reset();
        HomePageFlowTest::TearDown();
    }

    // The root view with its menu over the home page's connection, as the program wires it.
    void startRootView() {
        ZelvoVpnAppDependencies deps{AppearanceController::instance(), nullptr, scheduler, xray->connectionStates(), launch};
        deps.buildVersionGate = [](std::function<QWidget*()> child) { return child(); };
        auto connection = std::make_shared<HomeTrayConnection>(*xray);
        homeAttachment = connection->attach(page->state());
        deps.tray.messenger = messengers.appSide();
        deps.tray.connection = connection;
        deps.tray.icon.folder = dir.path();
        root = std::make_unique<ZelvoVpnApp>(deps);
        ASSERT_TRUE(run([&] { return !statusLine().empty(); }, 5s));
    }
    // The first line of the menu the program shows.
    std::string statusLine() const {
        const auto& items = trayManager->menu().items();
        return items.empty() ? std::string() : items.front().title();
    }
    // Its second line, the location.
    std::string locationLine() const {
        const auto& items = trayManager->menu().items();
        return items.size() < 2 ? std::string() : items[1].title();
    }

    QString configurations;
    std::shared_ptr<system::RecordingStatusBar> statusBar = std::make_shared<system::RecordingStatusBar>();
    std::unique_ptr<TrayManager> trayManager;
    LaunchAtStartup launch{messengers.appSide()};
    std::unique_ptr<ZelvoVpnApp> root;
    std::shared_ptr<void> homeAttachment;
};

// With automatic reconnection on, the tunnel falls while the window is closed (the system's saved
// configuration is taken away under the program): the status sync finds it down within seconds, the
// menu says so, and the reconnection brings it back, all without the window being shown again.
TEST_F(HiddenWindowTest, ADropWhileTheWindowIsClosedIsFoundToldToTheMenuAndRepaired) {
    runTask(settings->setAutoReconnect(true));
    createPage();
    startRootView();
    EXPECT_EQ(statusLine(), "Status: Disconnected");
    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 120s));
    ASSERT_TRUE(run([&] { return statusLine() == "Status: Connected"; }, 5s));
    ASSERT_TRUE(QFile::exists(configurations));

    frame->hide();
    drainEvents();
    ASSERT_FALSE(page->state().tickerRunning());
    ASSERT_TRUE(QFile::rename(configurations, dir.filePath("elsewhere.json")));
    const auto movedAt = scheduler->clock()->monotonicNow();

    ASSERT_TRUE(run([&] { return !page->state().connected(); }, 10s)) << "the drop went unnoticed while hidden";
    EXPECT_LE(scheduler->clock()->monotonicNow() - movedAt, HomePageState::kStatusSyncPeriod + 1s);
    ASSERT_TRUE(run([&] { return statusLine() == "Status: Disconnected"; }, 2s)) << statusLine();
    EXPECT_TRUE(log.contains("Auto reconnect scheduled: reason=status-disconnect, attempt=1"));

    ASSERT_TRUE(run([&] { return page->state().connected() && !page->state().busy(); }, 60s)) << "not repaired";
    ASSERT_TRUE(run([&] { return statusLine() == "Status: Connected"; }, 5s)) << statusLine();
    EXPECT_TRUE(QFile::exists(configurations)) << "the reconnection saved no configuration";
    EXPECT_FALSE(frame->isVisible());
}

// The menu's location line names the location the user chose on the home screen, at once, without a
// connection or a language change to re-send the menu.
TEST_F(HiddenWindowTest, TheMenuNamesTheLocationChosenOnTheHomeScreen) {
    createPage();
    startRootView();
    const auto line = [&](const ServerEntry& entry) {
        return "Location: " + locationTitle(entry, lookupAppLocalizations(AppLanguage::en)).toStdString();
    };
    const ServerEntry first = *page->state().selectedServer();
    ASSERT_TRUE(run([&] { return locationLine() == line(first); }, 5s)) << locationLine();
    std::optional<ServerEntry> other;
    for (const auto& entry : page->state().servers())
        if (line(entry) != line(first)) other = entry;
    ASSERT_TRUE(other) << "the fake backend lists one location only";

    auto* card = page->findChild<LocationCard*>();
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    LocationRow* row = nullptr;
    ASSERT_TRUE(run([&] {
        for (auto* sheet : frame->findChildren<LocationChooserSheet*>())
            if (sheet->isVisible()) row = sheet->findChild<LocationRow*>(QStringLiteral("location:%1").arg(other->id));
        return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(run([&] { return page->state().selectedServer() && page->state().selectedServer()->id == other->id; }));
    EXPECT_TRUE(run([&] { return locationLine() == line(*other); }, 5s)) << locationLine();
    EXPECT_EQ(statusLine(), "Status: Disconnected");
}

}  // namespace
}  // namespace zelvo::testing
