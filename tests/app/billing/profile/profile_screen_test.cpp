// The profile screen over the real stores on the demo backend (TLS) in virtual time: the arrival
// action once after the first refresh, the refresh signed in and signed out, the payment gate before
// every billing dialog, the plan list, the plans sheet's road to the payment sheet, the update check,
// the display name, and the page driven by clicks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/security/account_security_controller.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/profile/profile_screen.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::kPaymentGateway;
using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;
using testing::spinUntil;
using Policy = usermanager::GetClientVersionPolicyResponse;

SubscriptionPlan plan(std::string id, std::int64_t price) {
    SubscriptionPlan p;
    p.id = std::move(id);
    p.price = price;
    p.durationDays = 30;
    return p;
}

class ProfileScreenTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        testing::installDemoBackendData(backend);
        storeTokens(testing::kDemoAccessToken, testing::kDemoRefreshToken, testing::kDemoUserId);
        runTask(client->loadStoredTokens());
        xray = std::make_unique<XrayConnectionService>(*client);
        account = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), {}});
        gateway = std::make_unique<PaymentGatewayApi>(*client, nullptr);
        payments = std::make_unique<PaymentsStore>(*gateway);
        settings = std::make_unique<SettingsStore>(preferences);
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en"}; });
        policy = std::make_unique<ClientVersionPolicyService>(*client, *appearance, scheduler->clock());
        runTask(account->refreshSession(), 30s);
        ASSERT_TRUE(account->hasSession());
        security = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(*account),
                                                     {*client, scheduler->clock()});
        host = std::make_unique<QWidget>();
    }
    void TearDown() override {
        screen.reset();
        state.reset();
        host.reset();
        drainEvents();
        ApiFixture::TearDown();
    }

    ProfileScreenDependencies dependencies() {
        return ProfileScreenDependencies{*account,
                                         *payments,
                                         *policy,
                                         security,
                                         scheduler,
                                         recordedProfileSheets(record),
                                         [this] { ++left; },
                                         [this]() -> const AppLocalizations& { return lookupAppLocalizations(AppLanguage::en); }};
    }
    void createState(bool openTopUp = false, bool openSecurity = false) {
        state = std::make_unique<ProfileScreenState>(dependencies(), openTopUp, openSecurity);
        state->setHost(host.get());
        notices = state->notice().subscribe([this](const auto& n) {
            if (n) shown.push_back(*n);
        });
    }
    // Runs the event loop and virtual time in small steps until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            drainEvents();
            if (done()) return true;
            scheduler->advance(5ms);
            QTest::qWait(2);
        }
        return done();
    }
    void refusePayments() {
        backend.on<usermanager::GetClientVersionPolicyRequest, Policy>(kUserManager, "GetClientVersionPolicy",
                                                                       [](const auto&, const auto&) {
                                                                           Policy p;
                                                                           p.set_success(true);
                                                                           p.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
                                                                           p.add_features_disabled("payment_v1");
                                                                           return p;
                                                                       });
    }
    std::size_t callsTo(const char* service, const char* call) const { return backend.callsTo(service, call).size(); }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> payments;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<ClientVersionPolicyService> policy;
    std::shared_ptr<AccountSecurityController> security;
    std::unique_ptr<QWidget> host;
    std::shared_ptr<ProfileSheetRecord> record = std::make_shared<ProfileSheetRecord>();
    std::unique_ptr<ProfileScreenState> state;
    std::unique_ptr<ProfileScreen> screen;
    Subscription notices;
    std::vector<ProfileNotice> shown;
    int left = 0;
};

TEST(PurchasablePlansTest, LatestFirstPricedAtLeastOneFirstOfEachId) {
    const auto plans = purchasablePlansOf({plan("A", 0), plan("B", 100)}, {plan("B", 200), plan("C", 50)});
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0], plan("B", 100));
    EXPECT_EQ(plans[1], plan("C", 50));
    EXPECT_TRUE(purchasablePlansOf({plan("A", 0)}, {}).empty());
}

TEST_F(ProfileScreenTest, TheArrivalActionRunsOnceAfterTheFirstRefreshAndTopUpWins) {
    struct Case {
        bool topUp;
        bool security;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, false, {}},
        {false, true, {"security"}},
        {true, false, {"payment:topUp"}},
        {true, true, {"payment:topUp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.topUp ? "topUp " : "") + (c.security ? "security" : ""));
        record->calls.clear();
        // What the loaders had asked for when the arrival action ran.
        std::size_t loadsBeforeAction = 0;
        const auto show = record;
        const std::size_t loadsBefore = callsTo(kUserManager, "GetAutoRenewStatus");
        createState(c.topUp, c.security);
        state->setUp();
        ASSERT_TRUE(run([&] {
            if (!record->calls.empty() && !loadsBeforeAction) loadsBeforeAction = callsTo(kUserManager, "GetAutoRenewStatus");
            return state->arrivalHandled() == (c.topUp || c.security) && !record->calls.empty() == !c.calls.empty() &&
                   callsTo(kUserManager, "GetAutoRenewStatus") > loadsBefore;
        }));
        // Later refreshes never run it again.
        runTask(state->refresh(), 30s);
        run([] { return false; }, 300ms);
        EXPECT_EQ(record->calls, c.calls);
        if (!c.calls.empty()) EXPECT_GT(loadsBeforeAction, loadsBefore);
    }
}

TEST_F(ProfileScreenTest, ARefreshLoadsTheBalanceOnlyWhenFullOrMissingAndASignedOutOneCallsNothing) {
    createState();
    runTask(state->refresh(false), 30s);
    const std::size_t first = callsTo(kPaymentGateway, "GetMyAccount");
    EXPECT_EQ(first, 1u);
    ASSERT_TRUE(payments->account().value());
    runTask(state->refresh(false), 30s);
    EXPECT_EQ(callsTo(kPaymentGateway, "GetMyAccount"), first);
    runTask(state->refresh(true), 30s);
    EXPECT_EQ(callsTo(kPaymentGateway, "GetMyAccount"), first + 1);
    for (const char* call : {"GetReferralInfo", "GetChannelSubscriptionRewardStatus", "ListAccountDevices",
                             "GetAutoRenewStatus", "GetTrafficAutoTopUpStatus"})
        EXPECT_EQ(callsTo(kUserManager, call), 3u) << call;
    EXPECT_FALSE(state->plans().value().empty());

    runTask(account->logout());
    const std::size_t calls = backend.server().calls().size();
    runTask(state->refresh(), 30s);
    EXPECT_EQ(backend.server().calls().size(), calls);
    EXPECT_FALSE(payments->account().value());
}

TEST_F(ProfileScreenTest, ARefusedPaymentGateShowsTheNoticeForFourSecondsAndOpensNothing) {
    refusePayments();
    createState();
    TrafficPackageView package;
    package.packageId = "gb-10";
    package.purchaseEnabled = true;
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> open;
    };
    const Case cases[] = {
        {"top up", [&] { return state->openPaymentSheet(); }},
        {"plan", [&] { return state->openPaymentSheet(plan("sub-month", 299)); }},
        {"traffic package", [&] { return state->openTrafficPackagePayment(package); }},
        {"history", [&] { return state->openTransactionHistory(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        runTask(c.open(), 30s);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "This version is no longer supported. Update Zelvo VPN to continue.");
        EXPECT_EQ(shown[0].duration, 4000ms);
        EXPECT_TRUE(shown[0].isError);
    }
    EXPECT_TRUE(record->calls.empty());
}

TEST_F(ProfileScreenTest, APlanChosenInThePlansSheetOpensItsPaymentSheet160MillisecondsLater) {
    createState();
    record->holdPlans = true;
    auto opening = state->openPlansSheet();
    ASSERT_TRUE(run([&] { return record->plansClosed.has_value(); }));
    const PlansSheetActions actions = record->plansActions.back();
    ASSERT_TRUE(run([&] { return !record->plansValues.back()->value().loading; }));

    const auto choosing = std::make_shared<QCoro::Task<>>(actions.onSelectPlan(plan("sub-month", 299)));
    scheduler->advance(150ms);
    drainEvents();
    EXPECT_EQ(record->calls, (std::vector<std::string>{"plans"}));
    ASSERT_TRUE(run([&] { return record->calls.size() == 2; }));
    EXPECT_EQ(record->calls.back(), "payment:sub-month");
    ASSERT_TRUE(record->payments.back().onPayPlanFromBalance);

    record->plansClosed->setValue();
    runTask(std::move(opening), 30s);
    EXPECT_FALSE(state->plansSheetOpen());
}

TEST_F(ProfileScreenTest, APlanLoadThatEndsAfterTheSheetClosedChangesNeitherTheSheetNorThePlans) {
    usermanager::ListSubscriptionsResponse late;
    late.set_success(true);
    auto* info = late.add_subscriptions();
    info->set_id("sub-late");
    info->set_price(777);
    info->set_duration_days(30);
    info->set_billable(true);
    info->set_plan_mode("ZELVO_5G");
    backend.enqueue<usermanager::ListSubscriptionsResponse>(
        kUserManager, "ListSubscriptions", testing::FakeReply<usermanager::ListSubscriptionsResponse>(late).withDelay(400ms));
    createState();
    state->setUp();
    const auto plansBefore = state->plans().value();
    record->holdPlans = true;
    auto opening = state->openPlansSheet();
    ASSERT_TRUE(run([&] { return record->plansClosed.has_value(); }));
    PlansSheetSource values = record->plansValues.back();
    const PlansSheetValues atOpening = values->value();
    record->holdPlans = false;
    record->plansClosed->setValue();
    runTask(std::move(opening), 30s);
    run([] { return false; }, 600ms);
    EXPECT_EQ(values->value(), atOpening);
    for (const auto& p : state->plans().value()) EXPECT_NE(p.id, "sub-late");
}

TEST_F(ProfileScreenTest, TheUpdateCheckGivesAnAddressOnlyWhenTheBuildIsNotCurrent) {
    createState();
    struct Case {
        usermanager::ClientVersionPolicyDecision decision;
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED, "https://example.org/u", std::nullopt},
        {usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE, "  https://example.org/update  ", "https://example.org/update"},
        {usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE, "   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Policy p;
        p.set_success(true);
        p.set_decision(c.decision);
        p.set_update_url(c.url);
        backend.enqueue<Policy>(kUserManager, "GetClientVersionPolicy", p);
        EXPECT_EQ(runTask(state->checkForUpdates(), 30s), c.expected);
    }
}

TEST_F(ProfileScreenTest, TheNameSkipsBlanksAndThePlaceholderAddress) {
    createState();
    const auto profileWith = [](const char* login, const char* email) {
        usermanager::GetMeResponse profile;
        profile.set_login(login);
        profile.set_email(email);
        return std::optional(profile);
    };
    struct Case {
        std::optional<usermanager::GetMeResponse> profile;
        std::optional<std::string> label;
        QString name;
    };
    const Case cases[] = {
        {profileWith("  alice ", "a@x.org"), "label", "alice"},
        {profileWith("", " a@x.org "), "label", "a@x.org"},
        {profileWith("", "NO-EMAIL@zelvo.INVALID"), " label ", "label"},
        {profileWith(" ", ""), "No-Email@Zelvo.Invalid", "Account"},
        {std::nullopt, std::nullopt, "Account"},
    };
    for (const auto& c : cases) {
        account->setIdentityLabel(c.label);
        EXPECT_EQ(state->accountDisplayName(c.profile), c.name);
    }
}

TEST_F(ProfileScreenTest, ThePageShowsTheAccountAndItsButtonsOpenThePlansAndSignOut) {
    account->setIdentityLabel("demo@zelvo.test");
    createState();
    QWidget frame;
    applyAppTheme(&frame);
    AppLocalizations::provide(&frame, AppLanguage::en);
    auto* layout = new QVBoxLayout(&frame);
    auto* page = new ProfileScreen(std::move(state), false, &frame);
    layout->addWidget(page);
    frame.resize(600, 900);
    frame.show();
    ASSERT_TRUE(run([&] { return page->state().arrivalHandled() || callsTo(kUserManager, "GetAutoRenewStatus") > 0; }));
    EXPECT_FALSE(page->findChild<QLabel*>("profile_name")->text().isEmpty());
    EXPECT_EQ(page->findChild<QLabel*>("profile_security_telegram")->text(),
              security->currentStatus().telegramLinked ? "Linked" : "Not linked");
    EXPECT_EQ(page->findChild<QPushButton*>("profile_open_security_button")->text(), "Open");
    for (ProfileSection section : {ProfileSection::balance, ProfileSection::subscription, ProfileSection::referral})
        EXPECT_NE(page->findChild<QWidget*>(ProfileScreen::sectionName(section)), nullptr);
    // A section dropped into its slot takes the placeholder's place.
    auto* real = new QLabel("real balance");
    page->setSection(ProfileSection::balance, real);
    EXPECT_EQ(page->section(ProfileSection::balance), real);
    EXPECT_EQ(page->findChild<QPushButton*>("profile_balance_history_button"), nullptr);

    auto* buy = page->findChild<QPushButton*>("profile_buy_button");
    ASSERT_NE(buy, nullptr);
    if (buy->isVisible()) {
        QTest::mouseClick(buy, Qt::LeftButton);
        ASSERT_TRUE(run([&] { return !record->calls.empty(); }));
        EXPECT_EQ(record->calls.front(), "plans");
    }
    QTest::mouseClick(page->findChild<QPushButton*>("profile_sign_out_button"), Qt::LeftButton);
    EXPECT_EQ(left, 1);
    ASSERT_TRUE(run([&] { return account->status().value() == AuthGateStatus::unauthenticated; }));
    delete page;
}

}  // namespace
}  // namespace zelvo
