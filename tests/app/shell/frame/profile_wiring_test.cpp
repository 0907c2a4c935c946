// The profile as the signed-in app opens it, over the installed context and the demo data of the fake
// backend: a newcomer without a plan opens it from the home screen's profile button, buys through the
// plans sheet (the chosen plan reaches the payment sheet's hook) and signs out, which leaves the page.
// Signed out, no page is made.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/billing/plans/ui/plans_sheet.h"
#include "app/billing/profile/profile_screen.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/home_screen_factory.h"
#include "app/shell/frame/profile_wiring.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/navigator.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/app/shell/frame/program_context.h"
#include "tests/support/event_loop.h"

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
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            testing::drainEvents();
            if (done()) return true;
            scheduler->advance(10ms);
            QTest::qWait(2);
        }
        return done();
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
    applyAppTheme(&outer);
    AppLocalizations::provide(&outer, AppLanguage::en);
    outer.resize(530, 810);
    outer.show();
    // On top, the home screen offers the plans by itself to an account without a plan.
    ASSERT_TRUE(run([&] { return outer.findChild<PlansSheet*>() != nullptr; }));
    outer.findChild<PlansSheet*>()->state().close();
    ASSERT_TRUE(run([&] { return outer.findChild<PlansSheet*>() == nullptr; }));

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

}  // namespace
}  // namespace zelvo
