// The profile as the signed-in app opens it, over the installed context and the demo data of the fake
// backend: a newcomer without a plan opens it from the home screen's profile button, buys through the
// plans sheet (the chosen plan reaches the payment sheet's hook) and signs out, which leaves the page.
// Signed out, no page is made. Account security shows above the payment sheet, and after the plans
// sheet has closed.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/account/security/ui/account_security_screen.h"
#include "app/billing/payment_sheet/payment_sheet_view.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/plans/ui/plans_sheet.h"
#include "app/billing/profile/profile_screen.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/home_screen_factory.h"
#include "app/shell/frame/profile_wiring.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/update/app_updates_card.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "engine/ui/snack_bar.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/app/shell/frame/program_context.h"
#include "tests/support/event_loop.h"
#include "tests/support/virtual_time.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

class ProfileWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        testing::installDemoBackendData(backend);
        // A newcomer: signed in, no plan yet.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            testing::kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
                GetClientAppSnapshotResponse snapshot;
                snapshot.set_success(true);
                auto* profile = snapshot.mutable_profile();
                profile->set_success(true);
                profile->set_user_id(testing::kDemoUserId);
                profile->set_login("newcomer");
                profile->set_subscription_active(false);
                return snapshot;
            });
        testing::installProgramContext(dir, scheduler, messenger, backend.port());
        runTask(ApiClient::instance().authenticate(usermanager::AuthenticateRequest()));
        runTask(AccountStore::instance().refreshSession(), 30s);
        security = defaultSignedInAccountSecurity(scheduler);
    }
    void TearDown() override {
        testing::drainEvents();
        security.reset();
        Singletons::resetAll();
        AppContext::uninstall();
    }
    // Moves virtual time in small steps, delivering events, until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return testing::advanceUntil(*scheduler, done, limit, 10ms);
    }
    // Shows `outer` as the program's window and closes the plans sheet that the home screen offers by
    // itself, on top, to an account without a plan.
    void showPastThePlans(Navigator& outer) {
        applyAppTheme(&outer);
        AppLocalizations::provide(&outer, AppLanguage::en);
        outer.resize(530, 810);
        outer.show();
        ASSERT_TRUE(run([&] { return outer.findChild<PlansSheet*>() != nullptr; }));
        outer.findChild<PlansSheet*>()->state().close();
        ASSERT_TRUE(run([&] { return outer.findChild<PlansSheet*>() == nullptr; }));
    }

    QTemporaryDir dir;
    testing::FakeBackend backend;
    EngineMessenger messenger;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<SignedInAccountSecurity> security;
};

TEST_F(ProfileWiringTest, ANewcomerGoesFromTheHomeScreenThroughThePlansToThePaymentSheetAndSignsOut) {
    ASSERT_EQ(AccountStore::instance().status().value(), AuthGateStatus::noSubscription);
    std::vector<std::string> payments;
    std::vector<ProfileArrival> arrivals;
    const ProfilePaymentSheetHook payment = [&](QWidget*, ProfilePaymentRequest request) -> QCoro::Task<> {
        payments.push_back(request.plan ? request.plan->id : "topUp");
        co_return;
    };
    QWidget* home = buildHomeScreen(scheduler, nullptr, [&](ProfileArrival arrival) {
        arrivals.push_back(arrival);
        return buildProfilePage(security, scheduler, arrival == ProfileArrival::topUp,
                                arrival == ProfileArrival::security, payment);
    });
    Navigator outer(home);
    ASSERT_NO_FATAL_FAILURE(showPastThePlans(outer));

    QTest::mouseClick(home->findChild<QToolButton*>("profileButton"), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return qobject_cast<ProfilePage*>(outer.currentPage()) != nullptr; }));
    EXPECT_EQ(arrivals, std::vector<ProfileArrival>{ProfileArrival::none});
    auto* profile = qobject_cast<ProfilePage*>(outer.currentPage());
    auto* buy = profile->findChild<QPushButton*>("profile_buy_button");
    ASSERT_TRUE(run([&] { return buy->isVisible(); }));
    // Under the profile it does not: a full refresh that ends without a plan opens nothing.
    runTask(AccountStore::instance().refreshSession(), 30s);
    run([] { return false; }, 300ms);
    EXPECT_EQ(outer.findChild<PlansSheet*>(), nullptr);

    QTest::mouseClick(buy, Qt::LeftButton);
    PlansSheet* sheet = nullptr;
    ASSERT_TRUE(run([&] {
        for (auto* candidate : outer.findChildren<PlansSheet*>())
            if (!candidate->cards().isEmpty()) sheet = candidate;
        return sheet != nullptr;
    }));
    const std::string chosen = sheet->cards().at(0)->plan().id;
    QTest::mouseClick(sheet->cards().at(0)->button(), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return !payments.empty(); }));
    EXPECT_EQ(payments, std::vector<std::string>{chosen});

    QTest::mouseClick(profile->findChild<QPushButton*>("profile_sign_out_button"), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return outer.depth() == 1; }));
    ASSERT_TRUE(run([&] { return AccountStore::instance().status().value() == AuthGateStatus::unauthenticated; }));
    EXPECT_EQ(buildProfilePage(security, scheduler, false, false), nullptr);
}

// "Check updates" on the profile as the app opens it, against a policy that says this build is the
// latest: the button asks the backend and tells the user so.
TEST_F(ProfileWiringTest, CheckUpdatesOnTheProfileSaysTheBuildIsTheLatest) {
    QWidget* home = buildHomeScreen(scheduler, nullptr, [&](ProfileArrival arrival) {
        return buildProfilePage(security, scheduler, arrival == ProfileArrival::topUp,
                                arrival == ProfileArrival::security, {});
    });
    Navigator outer(home);
    ASSERT_NO_FATAL_FAILURE(showPastThePlans(outer));
    QTest::mouseClick(home->findChild<QToolButton*>("profileButton"), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return qobject_cast<ProfilePage*>(outer.currentPage()) != nullptr; }));
    auto* profile = qobject_cast<ProfilePage*>(outer.currentPage());
    const std::size_t policyCalls = backend.callsTo(testing::kUserManager, "GetClientVersionPolicy").size();

    auto* check = profile->screen().updatesCard()->findChild<QPushButton*>("updateButtonAction");
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(run([&] { return check->isVisible() && check->isEnabled(); }));
    EXPECT_EQ(check->text(), "Check updates");
    QTest::mouseClick(check, Qt::LeftButton);

    const QString latest = "You already have the latest version.";
    ASSERT_TRUE(run([&] {
        for (QWidget* host : {static_cast<QWidget*>(&outer), static_cast<QWidget*>(profile)})
            if (SnackBar* bar = SnackBar::current(host); bar && bar->isVisible() && bar->text() == latest) return true;
        return false;
    })) << "no notice";
    EXPECT_GT(backend.callsTo(testing::kUserManager, "GetClientVersionPolicy").size(), policyCalls);
    EXPECT_TRUE(check->isEnabled());
}

// The sheets of the window that are still open and shown.
int shownSheets(QWidget* window) {
    int shown = 0;
    for (auto* sheet : window->findChildren<ModalSheet*>(Qt::FindDirectChildrenOnly))
        if (!sheet->isEnded() && sheet->isVisible()) ++shown;
    return shown;
}

TEST_F(ProfileWiringTest, AccountSecurityShowsAboveThePaymentSheetAndAfterThePlansSheetClosed) {
    // The methods on offer, as the home screen's start loads them (Telegram Stars among them).
    runTask(PaymentsStore::instance().loadPaymentMethods(), 30s);
    auto* profile = qobject_cast<ProfilePage*>(buildProfilePage(security, scheduler, true, false));
    ASSERT_NE(profile, nullptr);
    Navigator outer(new QWidget);
    applyAppTheme(&outer);
    AppLocalizations::provide(&outer, AppLanguage::en);
    outer.resize(530, 810);
    outer.show();
    outer.push(profile);

    // The top-up sheet opens on arrival; Telegram is not linked, so Stars ask for account security.
    QPushButton* link = nullptr;
    ASSERT_TRUE(run([&] {
        link = outer.findChild<QPushButton*>("telegram_stars_link_prompt_button");
        return link && link->isVisible();
    }));
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(run([&] { return qobject_cast<AccountSecurityPage*>(outer.currentPage()) != nullptr; }));
    EXPECT_EQ(shownSheets(&outer), 0);  // the page is not dimmed under the sheet
    EXPECT_TRUE(outer.currentPage()->isVisible());
    // Back from it, the payment sheet is where it was.
    ASSERT_TRUE(outer.pop());
    ASSERT_TRUE(run([&] { return outer.currentPage() == profile; }));
    EXPECT_EQ(shownSheets(&outer), 1);
    auto* payment = outer.findChild<PaymentSheet*>();
    ASSERT_NE(payment, nullptr);
    for (QWidget* up = payment; up; up = up->parentWidget())
        if (auto* sheet = qobject_cast<ModalSheet*>(up)) {
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        }
    ASSERT_TRUE(run([&] { return shownSheets(&outer) == 0; }));

    // The plans sheet's "Link Telegram" closes the sheet, then opens account security.
    auto* buy = profile->findChild<QPushButton*>("profile_buy_button");
    ASSERT_TRUE(run([&] { return buy->isVisible(); }));
    QTest::mouseClick(buy, Qt::LeftButton);
    QPushButton* claim = nullptr;
    ASSERT_TRUE(run([&] {
        claim = outer.findChild<QPushButton*>("plans_bonus_claim");
        return claim && claim->isVisible();
    }));
    ASSERT_EQ(claim->text(), "Link Telegram");
    QTest::mouseClick(claim, Qt::LeftButton);
    ASSERT_TRUE(run([&] { return qobject_cast<AccountSecurityPage*>(outer.currentPage()) != nullptr; }));
    ASSERT_TRUE(run([&] { return outer.findChild<PlansSheet*>() == nullptr; }));
    EXPECT_EQ(shownSheets(&outer), 0);
    ASSERT_TRUE(outer.pop());
    ASSERT_TRUE(run([&] { return outer.currentPage() == profile; }));
    EXPECT_EQ(shownSheets(&outer), 0);  // it stays closed
}

}  // namespace
}  // namespace zelvo
