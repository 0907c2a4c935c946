// The signed-in app shell built from the installed context: the home screen over a real HomePageState
// and the process-wide services, against the demo data of the fake backend. It loads the locations
// into the page, and it goes (state, subscriptions and animations with it) without a trace.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QPointer>
#include <QTemporaryDir>

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/billing/payments/payments_store.h"
#include "app/api/transport/api_connection.h"
#include "app/connection/engine/xray_service.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/ui/connect_button.h"
#include "app/connection/home/ui/connection_card.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/connection/conflict/vpn_conflict_check.h"
#include "app/shell/frame/home_screen_factory.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/app/shell/frame/program_context.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using testing::spinUntil;

// Each test gets a new fixture, so the call log of `backend` starts empty and tests can compare
// absolute call counts. The members are destroyed only after `TearDown`, so the scheduler,
// messenger and backend handed to the context outlive its uninstall.
class HomeScreenFactoryTest : public ::testing::Test {
protected:
    // The backend gets its demo data before the context is installed over its port, and the
    // sign-in runs to its end before a test body starts. A failed assertion here skips the test
    // body, but `TearDown` still runs.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        testing::installDemoBackendData(backend);
        testing::installProgramContext(dir, scheduler, messenger, backend.port());
        runTask(ApiClient::instance().authenticate(usermanager::AuthenticateRequest()));
    }
    void TearDown() override {
        // Pending events are delivered while the singletons and the context still exist. After
        // that the teardown mirrors the setup, dropping the singletons before the context they
        // were used under.
        testing::drainEvents();
        Singletons::resetAll();
        AppContext::uninstall();
    }

    QTemporaryDir dir;
    testing::FakeBackend backend;
    EngineMessenger messenger;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
};

TEST_F(HomeScreenFactoryTest, TheSignedInShellIsTheHomeScreenOverTheContextsServices) {
    {
        // The inner block destroys the frame before `TearDown` resets the singletons, also when an
        // assertion returns early.
        QWidget frame;
        AppLocalizations::provide(&frame, AppLanguage::en);
        // The status-bar menu works through this screen's state while the screen lives.
        auto tray = std::make_shared<HomeTrayConnection>(XrayService::instance());
        QWidget* built = buildHomeScreen(scheduler, tray);
        // From here the frame owns the screen, so an assertion that returns early does not leak
        // it.
        built->setParent(&frame);
        auto* shell = qobject_cast<HomeShell*>(built);
        ASSERT_NE(shell, nullptr);
        auto* page = qobject_cast<HomePage*>(shell->page());
        ASSERT_NE(page, nullptr);
        // Addresses are compared: the tray must refer to the page's own state, not to another one
        // with equal values.
        EXPECT_EQ(tray->home(), &page->state());
        frame.resize(530, 810);
        frame.show();
        ASSERT_TRUE(spinUntil([&] { return !page->state().serversLoading(); }));
        EXPECT_EQ(page->state().servers().size(), 4u);
        auto* count = page->findChild<QLabel*>("locationCount");
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->text(), QString("Locations: 4"));
        auto* status = page->findChild<QLabel*>("statusText");
        ASSERT_NE(status, nullptr);
        // Both outcomes are accepted, since the text depends on whether a location has been
        // selected by now.
        EXPECT_EQ(status->text(), page->state().selectedServer() ? QString("Tap to connect") : QString("Choose location"));
        EXPECT_FALSE(page->view()->card()->connectButton()->pulseRunning());
        // A `QPointer` turns null when its object is destroyed. Deleting the shell is immediate,
        // so no events need to run before the check, and it also takes the shell off the frame's
        // children, so the frame does not delete it a second time.
        QPointer<QWidget> guard = page;
        delete built;
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(tray->home(), nullptr) << "the menu let go of the gone screen's state";
    }
}

// Building the signed-in shell starts the billing state and the plan list loading once, without
// waiting for them.
TEST_F(HomeScreenFactoryTest, TheSignedInShellPreloadsTheBillingStateAndThePlans) {
    PaymentsStore& payments = PaymentsStore::instance();
    QWidget* home = buildHomeScreen(scheduler);
    // `buildHomeScreen` has already returned here, so the loads finish while the loop spins. Each
    // store value has to be filled, because the loads may end in any order; the account is checked
    // for presence before its balance is read below.
    ASSERT_TRUE(spinUntil([&] {
        return payments.account().value() && !payments.transactions().value().empty() &&
               !payments.paymentMethods().value().empty() && payments.cardBinding().value().has_value() &&
               !payments.deposits().value().empty();
    }));
    EXPECT_EQ(payments.account().value()->balance, "350.00");
    ASSERT_TRUE(spinUntil([&] { return !AccountStore::instance().latestSubscriptions().value().empty(); }));
    // One call each, counted from the start of the test: a second load of the same data would make
    // this 2.
    EXPECT_EQ(backend.callsTo(testing::kPaymentGateway, "GetMyAccount").size(), 1u);
    EXPECT_EQ(backend.callsTo(testing::kUserManager, "ListSubscriptions").size(), 1u);
    // This screen was never given a parent, so the test deletes it itself, while the stores still
    // exist.
    delete home;
}

// The header's profile button opens the page it is given on the outermost navigator (the root one an
// account refresh leaves in place); without one it is disabled.
TEST_F(HomeScreenFactoryTest, TheHeaderButtonsOpenTheirPagesOnTheOutermostNavigator) {
    QWidget* plain = buildHomeScreen(scheduler);
    EXPECT_FALSE(plain->findChild<QToolButton*>("profileButton")->isEnabled());
    EXPECT_FALSE(plain->findChild<QToolButton*>("settingsButton")->isEnabled());
    delete plain;

    // Each round supplies a builder for one button only and passes an empty one for the other.
    for (const char* button : {"profileButton", "settingsButton"}) {
        SCOPED_TRACE(button);
        int built = 0;
        std::vector<ProfileArrival> arrivals;
        QPointer<QLabel> opened;
        const std::function<QWidget*()> build = [&]() -> QWidget* {
            ++built;
            opened = new QLabel("page stand-in");
            return opened;
        };
        const bool profile = std::string(button) == "profileButton";
        // Stays empty in the settings round.
        std::function<QWidget*(ProfileArrival)> buildProfile;
        if (profile)
            buildProfile = [&](ProfileArrival arrival) {
                arrivals.push_back(arrival);
                return build();
            };
        QWidget* home = buildHomeScreen(scheduler, nullptr, buildProfile, profile ? nullptr : build);
        auto* inner = new Navigator(home);
        // The home screen sits in `inner`, which is itself the root page of `outer`. `outer` is
        // declared after everything the builders capture by reference, so it is destroyed first.
        Navigator outer(inner);
        AppLocalizations::provide(&outer, AppLanguage::en);
        outer.resize(530, 810);
        outer.show();
        auto* pressed = home->findChild<QToolButton*>(button);
        ASSERT_NE(pressed, nullptr);
        ASSERT_TRUE(pressed->isEnabled());
        QTest::mouseClick(pressed, Qt::LeftButton);
        EXPECT_EQ(built, 1);
        if (profile) EXPECT_EQ(arrivals, std::vector<ProfileArrival>{ProfileArrival::none});
        // The root page counts, so one opened page makes the depth 2. Had the button used the
        // nearest navigator, `inner` would be at 2 and `outer` still at 1.
        EXPECT_EQ(outer.depth(), 2);
        EXPECT_EQ(inner->depth(), 1);
        EXPECT_EQ(outer.currentPage(), opened.data());
    }
}

// Another VPN holds the system's routes: a press on connect opens the real other-VPN dialog over the
// window with the report of what was found, and starts nothing.
TEST_F(HomeScreenFactoryTest, AConnectStoppedByAnotherVpnOpensTheOtherVpnDialog) {
    auto processes = std::make_shared<testing::CannedProcessRunner>();
    processes->results[VpnConflictCheck::kScutilPath] = testing::ranWith(testing::readTestData("conflict/scutil_vpn_dns.txt"));
    // The canned output replaces the context's runner before the screen is built, so the connect
    // attempt reads the recorded `scutil` report, not the state of the machine running the test.
    AppContext::current().processRunner = processes;
    QWidget frame;
    AppLocalizations::provide(&frame, AppLanguage::en);
    QWidget* built = buildHomeScreen(scheduler);
    built->setParent(&frame);
    auto* page = qobject_cast<HomePage*>(qobject_cast<HomeShell*>(built)->page());
    frame.resize(530, 810);
    frame.show();
    // A location must be selected as well as loaded, so that the press is an attempt to connect.
    ASSERT_TRUE(spinUntil([&] { return !page->state().serversLoading() && page->state().selectedServer(); }));
    ConnectButton* button = page->view()->card()->connectButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Looked up anew on each call, because the dialog appears after the press and is gone after
    // "ok"; a kept pointer would dangle.
    const auto dialog = [&] { return frame.findChild<QWidget*>("vpnConflictDialog"); };
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
    const QString details = dialog()->findChild<QPlainTextEdit*>("details")->toPlainText();
    EXPECT_TRUE(details.startsWith("An active VPN or system route conflicts with Zelvo VPN:")) << details.toStdString();
    EXPECT_FALSE(page->state().busy());
    EXPECT_FALSE(page->state().connected());
    EXPECT_TRUE(page->state().conflictDialogOpen());
    QTest::mouseClick(dialog()->findChild<QPushButton*>("ok"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
    // The flag is awaited separately, as it may clear later than the widget disappears.
    EXPECT_TRUE(spinUntil([&] { return !page->state().conflictDialogOpen(); }));
}

// A plan chosen in the plans sheet is paid through the stores the profile shows: the payment methods
// and the balance are loaded before the payment sheet opens, the balance and the bonus status again
// once it is closed.
TEST_F(HomeScreenFactoryTest, APlanPaidFromTheHomeScreenLoadsAndRefreshesTheBillingStores) {
    QWidget frame;
    AppLocalizations::provide(&frame, AppLanguage::en);
    QWidget* built = buildHomeScreen(scheduler);
    built->setParent(&frame);
    auto* page = qobject_cast<HomePage*>(qobject_cast<HomeShell*>(built)->page());
    frame.resize(530, 810);
    frame.show();
    PaymentsStore& payments = PaymentsStore::instance();
    // The preload has to be over before the baselines are taken, or its own calls would be counted
    // as the payment's. It also guarantees that `front()` below has a plan to return.
    ASSERT_TRUE(spinUntil([&] {
        return payments.account().value() && !payments.paymentMethods().value().empty() &&
               !AccountStore::instance().latestSubscriptions().value().empty();
    }));
    testing::drainEvents();
    const auto count = [&](const char* service, const char* method) { return backend.callsTo(service, method).size(); };
    const auto methods = count(testing::kPaymentGateway, "ListPaymentMethods");
    const auto balance = count(testing::kPaymentGateway, "GetMyAccount");
    const auto reward = count(testing::kUserManager, "GetChannelSubscriptionRewardStatus");
    bool ended = false;
    // The lambda captures nothing and takes its data as parameters, which live in the coroutine
    // frame; captures would die with the temporary lambda at the first suspension. The page's
    // state and `ended` are only referred to, so they must outlive the task.
    spawn(
        [](HomePageState& state, SubscriptionPlan plan, bool* done) -> QCoro::Task<> {
            auto paying = state.openPlanPayment(std::move(plan));
            co_await std::move(paying);
            *done = true;
        }(page->state(), AccountStore::instance().latestSubscriptions().value().front(), &ended),
        "test.openPlanPayment");
    const auto openSheet = [&]() -> ModalSheet* {
        // A sheet that has ended can still be a child of the frame, so only one that has not
        // counts as open.
        for (auto* sheet : frame.findChildren<ModalSheet*>())
            if (!sheet->isEnded()) return sheet;
        return nullptr;
    };
    ASSERT_TRUE(spinUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(count(testing::kPaymentGateway, "ListPaymentMethods"), methods + 1);
    // If the preload made 1 call, this expects 2 with the sheet open and 3 after it closes.
    EXPECT_EQ(count(testing::kPaymentGateway, "GetMyAccount"), balance + 1);
    EXPECT_EQ(count(testing::kUserManager, "GetChannelSubscriptionRewardStatus"), reward);
    // Stands in for the user dismissing the sheet, which lets `openPlanPayment` run on to its end.
    emit openSheet()->dismissRequested();
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    // Checked as soon as the task has ended, without more spinning, so both refreshes must have
    // reached the backend by then.
    EXPECT_EQ(count(testing::kPaymentGateway, "GetMyAccount"), balance + 2);
    EXPECT_EQ(count(testing::kUserManager, "GetChannelSubscriptionRewardStatus"), reward + 1);
}

}  // namespace
}  // namespace zelvo
