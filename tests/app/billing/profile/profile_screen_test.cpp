// The profile screen over the real stores on the demo backend (TLS) in virtual time: the arrival
// action once after the first refresh, the refresh signed in and signed out, the payment gate before
// every billing dialog, the plan list, the plans sheet's road to the payment sheet, the update check,
// the display name, and the page driven by clicks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "tests/app/billing/profile/profile_fixture.h"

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

using testing::plan;
using ProfileScreenTest = testing::ProfileFixture;

TEST(PurchasablePlansTest, LatestFirstPricedAtLeastOneFirstOfEachId) {
    // The first argument is the latest list. A is dropped for its price of 0, B is taken at 100 so
    // that the 200 in the second list is ignored, and C is added from there.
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
    // With both wishes set only the top-up runs; the security sheet is not queued behind it.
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
        // The count is taken before the state exists, because earlier cases have already made
        // calls to the same backend.
        const std::size_t loadsBefore = callsTo(kUserManager, "GetAutoRenewStatus");
        createState(c.topUp, c.security);
        state->setUp();
        ASSERT_TRUE(run([&] {
            // The number of loads is noted on the first pass that sees a recorded sheet, and the
            // zero check keeps later passes from overwriting it.
            if (!record->calls.empty() && !loadsBeforeAction) loadsBeforeAction = callsTo(kUserManager, "GetAutoRenewStatus");
            // The two negations turn "something was recorded" and "something is expected" into
            // comparable booleans. The last condition matters in the case without an action, which
            // would otherwise hold before the first refresh had begun.
            return state->arrivalHandled() == (c.topUp || c.security) && !record->calls.empty() == !c.calls.empty() &&
                   callsTo(kUserManager, "GetAutoRenewStatus") > loadsBefore;
        }));
        // Later refreshes never run it again.
        runTask(state->refresh(), 30s);
        // The condition never holds, so this simply lets 300 ms pass in which a repeated action
        // would show up in the record.
        run([] { return false; }, 300ms);
        EXPECT_EQ(record->calls, c.calls);
        // A sheet opened before the first refresh had asked for anything would leave this count no
        // higher than the starting one.
        if (!c.calls.empty()) EXPECT_GT(loadsBeforeAction, loadsBefore);
    }
}

TEST_F(ProfileScreenTest, ARefreshLoadsTheBalanceOnlyWhenFullOrMissingAndASignedOutOneCallsNothing) {
    createState();
    // Even a refresh that is not full asks for the balance here, because none is held yet; the
    // second one finds it held and skips the call.
    runTask(state->refresh(false), 30s);
    const std::size_t first = callsTo(kPaymentGateway, "GetMyAccount");
    EXPECT_EQ(first, 1u);
    ASSERT_TRUE(payments->account().value());
    runTask(state->refresh(false), 30s);
    EXPECT_EQ(callsTo(kPaymentGateway, "GetMyAccount"), first);
    runTask(state->refresh(true), 30s);
    EXPECT_EQ(callsTo(kPaymentGateway, "GetMyAccount"), first + 1);
    // Three refreshes have run by now, and these loaders are called in each of them whether it was
    // full or not.
    for (const char* call : {"GetReferralInfo", "GetChannelSubscriptionRewardStatus", "ListAccountDevices",
                             "GetAutoRenewStatus", "GetTrafficAutoTopUpStatus"})
        EXPECT_EQ(callsTo(kUserManager, call), 3u) << call;
    EXPECT_FALSE(state->plans().value().empty());

    runTask(account->logout());
    // Signing out may talk to the server itself, so the count starts after it and covers the
    // refresh alone.
    const std::size_t calls = backend.server().calls().size();
    runTask(state->refresh(), 30s);
    EXPECT_EQ(backend.server().calls().size(), calls);
    EXPECT_FALSE(payments->account().value());
}

// A top-up paid in the browser raises the balance on the server only: the page catches up after its
// payment sheet closed, when it is opened again, by its refresh button, and when it is shown again.
TEST_F(ProfileScreenTest, ThePageCatchesUpWithABalanceToppedUpElsewhere) {
    // Each call replaces the handler, so the new balance is what later requests get, while the
    // page keeps the old one until it asks again.
    const auto serverBalance = [this](const std::string& balance) {
        backend.on<paymentgateway::GetMyAccountRequest, paymentgateway::GetMyAccountResponse>(
            kPaymentGateway, "GetMyAccount", [balance](const auto&, const auto&) {
                paymentgateway::GetMyAccountResponse answer;
                answer.set_success(true);
                answer.set_user_id("user-1");
                answer.set_account_id("acc-1");
                answer.set_balance(balance);
                return answer;
            });
    };
    const auto shownBalance = [this] {
        const auto& held = payments->account().value();
        return held ? held->balance : std::string("none");
    };
    serverBalance("100.00");

    // The payment sheet: the balance goes up while it is open (after the page's own loads before it).
    auto deps = dependencies();
    deps.sheets.showPaymentSheet = [&](QWidget*, ProfilePaymentRequest) -> QCoro::Task<> {
        // A balance request still under way could pick up the 600 and hide a missing reload after
        // the sheet closes. The sheet therefore waits for it to end, in virtual sleeps that pass
        // only while run() advances the scheduler.
        while (payments->accountLoading().value()) {
            auto pause = scheduler->sleep(5ms);
            co_await std::move(pause);
        }
        serverBalance("600.00");
        co_return;
    };
    state = std::make_unique<ProfileScreenState>(deps);
    state->setHost(host.get());
    runTask(state->refresh(true), 30s);
    ASSERT_EQ(shownBalance(), "100.00");
    // Nothing else in the test asks for the balance after this, so the 600.00 below can only come
    // from a reload made by openPaymentSheet() itself.
    auto opening = state->openPaymentSheet();
    ASSERT_TRUE(run([&] { return opening.isReady(); }));
    EXPECT_EQ(shownBalance(), "600.00");

    // A page opened again.
    serverBalance("700.00");
    // The payments store outlives the state and still holds 600.00. A refresh that loads only a
    // missing balance would keep that value, so the arrival has to ask in full.
    state.reset();
    createState();
    state->setUp();
    ASSERT_TRUE(run([&] { return shownBalance() == "700.00"; })) << shownBalance();
    state.reset();

    // The refresh button, and the page shown again after it was hidden.
    const std::size_t asked = callsTo(kPaymentGateway, "GetMyAccount");
    ProfileScreen* page = showPage();
    // Its own refresh and its arrival's have answered.
    ASSERT_TRUE(run([&] {
        return callsTo(kPaymentGateway, "GetMyAccount") >= asked + 2 && !payments->accountLoading().value();
    }));
    ASSERT_EQ(shownBalance(), "700.00");
    serverBalance("800.00");
    QTest::mouseClick(page->findChild<QPushButton*>("profile_refresh_button"), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return shownBalance() == "800.00"; })) << shownBalance();
    // The refresh has to be over before the balance changes again, or its answer could bring the
    // 900 to a page that is meant to stay at 800.
    ASSERT_TRUE(run([&] { return !page->state().refreshing().value(); }));
    serverBalance("900.00");
    page->hide();
    // Some time passes with the page hidden, so a request it made in spite of that would be
    // answered before the check.
    run([] { return false; }, 100ms);
    EXPECT_EQ(shownBalance(), "800.00");  // hidden, it asks for nothing
    page->show();
    ASSERT_TRUE(run([&] { return shownBalance() == "900.00"; })) << shownBalance();
}

TEST_F(ProfileScreenTest, ARefusedPaymentGateShowsTheNoticeForFourSecondsAndOpensNothing) {
    refusePayments();
    createState();
    // The package can be bought as far as its own flag goes, so a refusal must come from the gate.
    TrafficPackageView package;
    package.packageId = "gb-10";
    package.purchaseEnabled = true;
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> open;
    };
    // The dialogs are wrapped in lambdas so that each starts only in its own turn, after `shown`
    // has been cleared.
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
    // None of the four attempts got as far as a sheet, the history included.
    EXPECT_TRUE(record->calls.empty());
}

TEST_F(ProfileScreenTest, APlanChosenInThePlansSheetOpensItsPaymentSheet160MillisecondsLater) {
    createState();
    // Holding keeps the recorded plans sheet open until the test completes `plansClosed`, as a
    // user would who has not closed it yet.
    record->holdPlans = true;
    auto opening = state->openPlansSheet();
    ASSERT_TRUE(run([&] { return record->plansClosed.has_value(); }));
    // These are the callbacks the state handed to the sheet; calling onSelectPlan below stands for
    // pressing a plan.
    const PlansSheetActions actions = record->plansActions.back();
    // The choice is made only after the plan load has ended, so that load cannot disturb the
    // timing that follows.
    ASSERT_TRUE(run([&] { return !record->plansValues.back()->value().loading; }));

    // The task is kept in a variable because it is still waiting on the virtual clock while the
    // test goes on.
    const auto choosing = std::make_shared<QCoro::Task<>>(actions.onSelectPlan(plan("sub-month", 299)));
    // At 150 ms the payment sheet must not be there yet. run() then moves time on in 5 ms steps
    // until it appears.
    scheduler->advance(150ms);
    drainEvents();
    EXPECT_EQ(record->calls, (std::vector<std::string>{"plans"}));
    ASSERT_TRUE(run([&] { return record->calls.size() == 2; }));
    EXPECT_EQ(record->calls.back(), "payment:sub-month");
    ASSERT_TRUE(record->payments.back().onPayPlanFromBalance);

    // The plans sheet ends only here, after the payment sheet has already opened, so the choice
    // does not wait for openPlansSheet() to return.
    record->plansClosed->setValue();
    runTask(std::move(opening), 30s);
    EXPECT_FALSE(state->plansSheetOpen());
}

TEST_F(ProfileScreenTest, APlanLoadThatEndsAfterTheSheetClosedChangesNeitherTheSheetNorThePlans) {
    // The plan has a price and is billable, so its absence at the end cannot be put down to the
    // filter that drops plans priced below one.
    usermanager::ListSubscriptionsResponse late;
    late.set_success(true);
    auto* info = late.add_subscriptions();
    info->set_id("sub-late");
    info->set_price(777);
    info->set_duration_days(30);
    info->set_billable(true);
    info->set_plan_mode("ZELVO_5G");
    // The queued answer is held back for 400 ms, long enough for the sheet to open and close
    // before the list arrives.
    backend.enqueue<usermanager::ListSubscriptionsResponse>(
        kUserManager, "ListSubscriptions", testing::FakeReply<usermanager::ListSubscriptionsResponse>(late).withDelay(400ms));
    createState();
    state->setUp();
    const auto plansBefore = state->plans().value();
    record->holdPlans = true;
    auto opening = state->openPlansSheet();
    ASSERT_TRUE(run([&] { return record->plansClosed.has_value(); }));
    PlansSheetSource values = record->plansValues.back();
    // This copy of the values is taken while the load is still open, and the sheet's source must
    // still equal it after the late answer.
    const PlansSheetValues atOpening = values->value();
    record->holdPlans = false;
    record->plansClosed->setValue();
    runTask(std::move(opening), 30s);
    // Nothing is awaited here; the pause only leaves room for the delayed reply to come in.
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
    // A supported build gets no address even when the server sends one. Otherwise the address is
    // trimmed, and one made of blanks counts as none.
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
        // One answer is queued per case, so each check has to ask the server again; reusing the
        // "supported" answer of the first case would fail the second.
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
        // The label lives in the account store while the profile is passed in, so the two sources
        // can be set independently; an empty optional clears what the case before left.
        account->setIdentityLabel(c.label);
        EXPECT_EQ(state->accountDisplayName(c.profile), c.name);
    }
}

TEST_F(ProfileScreenTest, ThePageShowsTheAccountAndItsButtonsOpenThePlansAndSignOut) {
    account->setIdentityLabel("demo@zelvo.test");
    createState();
    // The frame is built by hand because showPage() installs the sections at once, and this test
    // first needs to see a slot without one.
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
    // The expected text is read from the security controller, so the check follows the demo
    // account's state.
    EXPECT_EQ(page->findChild<QLabel*>("profile_security_telegram")->text(),
              security->currentStatus().telegramLinked ? "Linked" : "Not linked");
    EXPECT_EQ(page->findChild<QPushButton*>("profile_open_security_button")->text(), "Open");
    // A slot shows once its section is put in; another section takes the first one's place.
    auto* slot = page->findChild<QWidget*>(ProfileScreen::sectionName(ProfileSection::balance));
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->isVisible());
    installProfileSections(*page);
    EXPECT_TRUE(slot->isVisible());
    EXPECT_NE(page->findChild<QPushButton*>("profile_balance_history_button"), nullptr);
    auto* other = new QLabel("another balance");
    page->setSection(ProfileSection::balance, other);
    EXPECT_EQ(page->section(ProfileSection::balance), other);
    // The button belonged to the replaced section. That it can no longer be found shows the old
    // widget has left the page's tree at once, without a pass of the event loop.
    EXPECT_EQ(page->findChild<QPushButton*>("profile_balance_history_button"), nullptr);

    auto* buy = page->findChild<QPushButton*>("profile_buy_button");
    ASSERT_NE(buy, nullptr);
    // The click is made only if the button is on show, since its visibility depends on the
    // account's state.
    if (buy->isVisible()) {
        QTest::mouseClick(buy, Qt::LeftButton);
        ASSERT_TRUE(run([&] { return !record->calls.empty(); }));
        EXPECT_EQ(record->calls.front(), "plans");
    }
    QTest::mouseClick(page->findChild<QPushButton*>("profile_sign_out_button"), Qt::LeftButton);
    // Leaving the page happens within the click itself, while the sign-out may still be running
    // and is waited for on the next line.
    EXPECT_EQ(left, 1);
    ASSERT_TRUE(run([&] { return account->status().value() == AuthGateStatus::unauthenticated; }));
    // The page goes first, while the frame, the stores and the context it uses are all still
    // alive.
    delete page;
}

}  // namespace
}  // namespace zelvo
