// The profile's billing and referral sections on the page, over the real stores of the demo account
// on the fake backend, driven by clicks: the balance card, the subscription card as the account
// changes, the two switches (one server call however fast the clicks come, the server's answer shown,
// a failure snapping back), a package bought from the balance through its payment sheet, the
// referral card linked and not, and the promo-code entry's messages.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/api/errors/payment_errors.h"
#include "app/billing/money/money.h"
#include "app/billing/plans/plan_names.h"
#include "app/billing/profile/profile_widgets.h"
#include "app/billing/profile/referral_widgets.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/clamped_text.h"
#include "app/support/settings/settings_widgets.h"
#include "tests/app/billing/profile/profile_fixture.h"
#include "tests/app/billing/support/held_answers.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::kPaymentGateway;
using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;

// Builds on the profile fixture with a lookup by object name and two replacements for the
// account's snapshot. usePlan and loseThePlan only swap the handler on the fake backend. The
// account takes over the new plan when a test then runs refreshSession(), so the order is swap,
// refresh, drain, check.
class ProfileSectionsTest : public testing::ProfileFixture {
protected:
    template <class T>
    T* find(QWidget* page, const char* name) {
        // The search goes through the whole widget tree and needs both the type and the object
        // name to match. A miss is recorded without ending the test, and the null still goes back
        // to the caller, so the name printed here is the clue when a later line dereferences it.
        auto* found = page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The account on `planId`, active.
    void usePlan(std::string planId) {
        // The plan id is captured by value because the handler runs on later calls, after usePlan
        // and its parameter are gone.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [planId](const auto&, const auto&) {
                GetClientAppSnapshotResponse snapshot;
                snapshot.set_success(true);
                auto* profile = snapshot.mutable_profile();
                profile->set_success(true);
                profile->set_user_id(testing::kDemoUserId);
                profile->set_subscription_id(planId);
                profile->set_subscription_active(true);
                profile->set_subscription_expires_at_unix(4102444800);
                return snapshot;
            });
    }
    // An account without a plan: the snapshot says the subscription is not active.
    void loseThePlan() {
        // Both success flags stay true, so this is a good answer about an account without a plan
        // and not a failed call. The plan id and the expiry are left unset.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
                GetClientAppSnapshotResponse snapshot;
                snapshot.set_success(true);
                auto* profile = snapshot.mutable_profile();
                profile->set_success(true);
                profile->set_user_id(testing::kDemoUserId);
                profile->set_subscription_active(false);
                return snapshot;
            });
    }
};

TEST_F(ProfileSectionsTest, TheBalanceCardShowsTheBalanceAndOpensTheHistoryAndTheTopUp) {
    ProfileScreen* page = showPage();
    auto* card = find<BalanceCard>(page, "profile_balance_card");
    EXPECT_EQ(card->balance()->text(), "350,00 ₽");
    QTest::mouseClick(card->historyButton(), Qt::LeftButton);
    QTest::mouseClick(card->topUpButton(), Qt::LeftButton);
    // The clicks are answered through the event loop, so the test waits for both records before it
    // compares them. The comparison then also fixes their order, history before top-up.
    ASSERT_TRUE(run([&] { return record->calls.size() == 2; }));
    EXPECT_EQ(record->calls, (std::vector<std::string>{"history", "payment:topUp"}));
    // Emptying the payment store has to reach the card at once: the dash is expected with no event
    // drain in between.
    payments->reset();
    EXPECT_EQ(card->balance()->text(), "—");

    // One row, History first, from 420 wide; stacked below, History above.
    BalanceCard alone;
    // A card outside the page can be given an exact width, which the page's own layout would
    // otherwise decide.
    alone.present({"1 234,50 ₽", "Account balance", "Top up account", "History", {}, {}});
    // The widths sit on both sides of the limit: 419 must still stack, 420 is the first that fits
    // one row, and 600 is well past it.
    for (const int width : {419, 420, 600}) {
        alone.resize(width, 300);
        alone.show();
        drainEvents();
        // Geometry is only worth reading once the layout has run for the new width, hence the
        // drained events and the forced activation before the rectangles are taken.
        alone.layout()->activate();
        const QRect history = alone.historyButton()->geometry();
        const QRect topUp = alone.topUpButton()->geometry();
        SCOPED_TRACE(width);
        EXPECT_EQ(alone.buttonsInOneRow(), width >= 420);
        if (width >= 420) {
            EXPECT_EQ(history.top(), topUp.top());
            EXPECT_LT(history.left(), topUp.left());
        } else {
            // QRect::bottom() is the last row inside the rectangle, so strictly less means that
            // the two buttons do not overlap, even with no gap between them.
            EXPECT_LT(history.bottom(), topUp.top());
            EXPECT_EQ(history.width(), topUp.width());
        }
    }
}

TEST_F(ProfileSectionsTest, TheSubscriptionCardFollowsTheAccount) {
    ProfileScreen* page = showPage();
    const AppLocalizations& en = lookupAppLocalizations(AppLanguage::en);
    auto* chip = find<SubscriptionStatusChip>(page, "profile_subscription_chip");
    auto* planRow = find<InfoRow>(page, "profile_subscription_plan");
    auto* priceRow = find<InfoRow>(page, "profile_subscription_price");
    auto* validRow = find<InfoRow>(page, "profile_subscription_valid_until");
    auto* renewRow = find<SettingSwitchRow>(page, "profile_auto_renew");
    auto* renew = find<QPushButton>(page, "profile_renew_button");
    // The rows below are only meaningful for an authorized account, so a wrong starting state ends
    // the test here.
    ASSERT_EQ(account->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(chip->text(), "Active");
    // The demo account's plan is not among the plans the account offers: its name without the
    // server's, and no price.
    ASSERT_EQ(account->subscriptionId().value(), std::optional<std::string>("standard-30"));
    EXPECT_FALSE(page->state().findPlan(account->subscriptionId().value()));
    EXPECT_EQ(planRow->value()->text(), localizedPlanName(en, "standard-30", ""));
    EXPECT_EQ(priceRow->value()->text(), "—");
    // The expected text is made from the expiry the store holds, with the formatter called
    // directly, so the check does not depend on a date written into the test.
    EXPECT_EQ(validRow->value()->text(),
              QString::fromStdString(formatUnixDate(*account->subscriptionExpiresAtUnix().value())));
    EXPECT_TRUE(renewRow->isVisible());
    EXPECT_EQ(renewRow->stateLine()->text(), "Subscription will renew automatically");
    EXPECT_TRUE(renewRow->toggle()->isEnabled());
    QTest::mouseClick(renew, Qt::LeftButton);
    ASSERT_TRUE(run([&] { return !record->calls.empty(); }));
    EXPECT_EQ(record->calls.front(), "plans");

    // The flag not known yet: the loading line and a switch that cannot be changed.
    account->publishAutoRenew(std::nullopt);
    EXPECT_EQ(renewRow->stateLine()->text(), "Loading status...");
    // A click on a disabled switch must have no effect. The wait after it has a condition that is
    // never true, so it uses up its 200 ms and gives a wrongly sent request time to arrive before
    // the calls are counted.
    EXPECT_FALSE(renewRow->toggle()->isEnabled());
    QTest::mouseClick(renewRow->toggle(), Qt::LeftButton);
    run([] { return false; }, 200ms);
    EXPECT_EQ(callsTo(kUserManager, "SetAutoRenew"), 0u);

    // A plan the account offers: its name and price.
    usePlan("zelvo5g-30");
    // The new handler changes nothing until the session is refreshed. The drain afterwards lets
    // the card take in the new values before its rows are read.
    runTask(account->refreshSession(), 30s);
    drainEvents();
    const auto found = page->state().findPlan(std::string("zelvo5g-30"));
    ASSERT_TRUE(found);
    EXPECT_EQ(planRow->value()->text(), localizedPlanName(en, "zelvo5g-30", found->name));
    EXPECT_EQ(priceRow->value()->text(), "499,00 ₽ for 30 days");

    // No plan any more: inactive, neither the switch nor the renew button.
    EXPECT_FALSE(page->state().findPlan(std::string("no-such-plan")));
    // An unknown id and an empty one both find nothing, so an account without a plan cannot pick
    // up some plan's name or price by accident.
    EXPECT_FALSE(page->state().findPlan(std::string()));
    loseThePlan();
    runTask(account->refreshSession(), 30s);
    drainEvents();
    // The refresh itself succeeds. It is the inactive flag in the snapshot that takes the account
    // out of the authorized state, and the chip and the hidden controls follow from that.
    EXPECT_NE(account->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(chip->text(), "Inactive");
    EXPECT_FALSE(renewRow->isVisible());
    EXPECT_FALSE(renew->isVisible());
}

TEST_F(ProfileSectionsTest, ASwitchAsksTheServerOnceHoweverFastTheClicksComeAndShowsItsAnswer) {
    // Both switches go through the same steps, so a case holds only what differs. The lambdas
    // capture by reference and read the store when called, which lets one `value` serve before,
    // during and after the request.
    struct Case {
        const char* name;
        const char* switchName;
        const char* rowName;
        const char* call;
        // Reads the store and not the switch, so the test can tell a changed account from a switch
        // that merely looks changed.
        std::function<bool()> value;
        // Holds the server's answer until the test releases it.
        std::function<std::shared_ptr<testing::HeldCalls>()> answer;
        QString notice;
    };
    const Case cases[] = {
        {"auto-renewal", "profile_auto_renew_switch", "profile_auto_renew", "SetAutoRenew",
         [&] { return account->autoRenew().value().value_or(false); },
         [&] {
             // Each held answer is the opposite of the demo account's starting value. Auto-renewal
             // starts on and is answered with off, while the traffic top-up starts off and is
             // answered with on. The checks against `!before` rely on this.
             usermanager::SetAutoRenewResponse answer;
             answer.set_success(true);
             answer.set_auto_renew(false);
             return testing::holdAnswers<usermanager::SetAutoRenewRequest, usermanager::SetAutoRenewResponse>(
                 backend, kUserManager, "SetAutoRenew", {answer});
         },
         "Auto-renewal disabled"},
        {"traffic auto top-up", "profile_traffic_auto_topup_switch", "profile_traffic_auto_topup", "SetTrafficAutoTopUp",
         [&] { return account->trafficPlan().value().trafficAutoTopupEnabled; },
         [&] {
             usermanager::SetTrafficAutoTopUpResponse answer;
             answer.set_success(true);
             answer.set_traffic_auto_topup_enabled(true);
             return testing::holdAnswers<usermanager::SetTrafficAutoTopUpRequest,
                                         usermanager::SetTrafficAutoTopUpResponse>(backend, kUserManager,
                                                                                   "SetTrafficAutoTopUp", {answer});
         },
         "Traffic auto top-up enabled."},
    };
    ProfileScreen* page = showPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = find<SettingSwitchRow>(page, c.rowName);
        auto* toggle = find<SettingsSwitch>(page, c.switchName);
        const bool before = c.value();
        EXPECT_EQ(toggle->isChecked(), before);
        // Notices from the page or the previous case would spoil the count below, which expects
        // exactly one.
        shown.clear();
        const auto held = c.answer();
        // Two clicks come before the request has reached the server and a third while its answer
        // is held. Both moments must be covered by the busy guard, because a second request would
        // ask for the opposite value or repeat the first.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(held->waitForArrivals(1));
        QTest::mouseClick(toggle, Qt::LeftButton);
        drainEvents();
        // Busy: the indicator in the switch's place, the store's value unchanged.
        EXPECT_TRUE(row->busyIndicator()->isVisible());
        EXPECT_FALSE(toggle->isVisible());
        // The store does not run ahead of the server: while the answer is held it keeps the old
        // value, so a failure would have nothing to undo there.
        EXPECT_EQ(c.value(), before);
        held->releaseOne();
        // Without moving the virtual clock: the page's own arrival refresh stays put, so nothing but
        // the change moves the switch.
        ASSERT_TRUE(testing::spinUntil([&] { return !shown.empty(); }));
        drainEvents();
        EXPECT_EQ(callsTo(kUserManager, c.call), 1u);
        EXPECT_EQ(backend.callsTo(kUserManager, c.call)
                      .front()
                      .requestAs<usermanager::SetAutoRenewRequest>()
                      .enabled(),
                  !before);
        EXPECT_EQ(c.value(), !before);
        // Three clicks, one request, one notice: the clicks that were ignored must not be reported
        // either.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.notice);
        EXPECT_FALSE(shown[0].isError);
        EXPECT_EQ(shown[0].duration, 4000ms);
        EXPECT_TRUE(toggle->isVisible());
        EXPECT_FALSE(row->busyIndicator()->isVisible());
        EXPECT_EQ(toggle->isChecked(), !before);
    }
}

// A control that goes busy (a switch replaced by its progress mark, the promo entry and the update
// button greyed while their requests run) keeps the page where it is, from the click to the answer.
TEST_F(ProfileSectionsTest, AControlThatGoesBusyKeepsThePageWhereItIs) {
    ProfileScreen* page = showPage();
    // The frame is made small so that the page is taller than its view. Without a scroll range the
    // bar could not move and the checks below would pass without proving anything, which is why
    // the maximum is asserted.
    frame->resize(600, 420);
    drainEvents();
    auto* scroll = page->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto* entry = find<PromoCodeEntry>(page, "profile_referral_promo_entry");
    struct Case {
        const char* name;
        QAbstractButton* control;
        const char* service;
        const char* call;
        // Tells when the control's request is over. The first three read the busy flags of the
        // page's state, and the update check takes the button being enabled again as its sign.
        std::function<bool()> idle;
    };
    auto* updates = find<QPushButton>(page, "updateButtonAction");
    const Case cases[] = {
        {"traffic auto top-up", find<QAbstractButton>(page, "profile_traffic_auto_topup_switch"), kUserManager,
         "SetTrafficAutoTopUp", [&] { return !page->state().trafficAutoTopUpBusy().value(); }},
        {"auto-renewal", find<QAbstractButton>(page, "profile_auto_renew_switch"), kUserManager, "SetAutoRenew",
         [&] { return !page->state().autoRenewBusy().value(); }},
        {"promo code", entry->applyButton(), kPaymentGateway, "ApplyPromoCode",
         [&] { return !page->state().promoApplying().value(); }},
        {"update check", updates, kUserManager, "GetClientVersionPolicy", [&] { return updates->isEnabled(); }},
    };
    // The promo case needs a code in the field, since a blank one is turned down without a request
    // and the wait for the call would run out.
    QTest::keyClicks(entry->field(), "ZELVO100");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The control in the middle of the view.
        const int y = c.control->mapTo(scroll->widget(), QPoint()).y();
        // Puts the control's top edge at half the view's height. With y = 900 and a view 400 high
        // the bar goes to 700. The bar clamps values outside its range, so a control near the top
        // could end at 0, and the assertion below rejects that as a position that cannot show an
        // upward jump.
        bar->setValue(y - scroll->viewport()->height() / 2);
        drainEvents();
        const int at = bar->value();
        ASSERT_GT(at, 0);
        // Every change of the bar is recorded, because a jump away and back would leave the final
        // value equal to `at` and go unnoticed.
        std::vector<int> moves;
        const auto watch = QObject::connect(bar, &QScrollBar::valueChanged, [&](int value) { moves.push_back(value); });
        // The call is counted from a baseline, as the same call may have been made before this
        // click, by the page itself for instance.
        const std::size_t calls = callsTo(c.service, c.call);
        QTest::mouseClick(c.control, Qt::LeftButton);
        // Both conditions are needed. Right after the click the control may still count as idle,
        // so idleness alone could end the wait before the request has started.
        ASSERT_TRUE(run([&] { return callsTo(c.service, c.call) == calls + 1 && c.idle(); }));
        drainEvents();
        // The handler holds a reference to `moves`, which dies with this turn of the loop, while
        // the bar lives on. Leaving it connected would make the next scroll write to a dead
        // vector.
        QObject::disconnect(watch);
        EXPECT_EQ(bar->value(), at);
        // The message is built only when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(moves.empty()) << "moved to " << moves.front();
    }
}

TEST_F(ProfileSectionsTest, ASwitchShowsWhatTheServerKeptAndNamesTheRequestedValue) {
    // Only the state object is needed here: the cases call toggleAutoRenew directly and read the
    // store and the notices, with no page shown.
    createState();
    // All cases ask for off and expect to end at on, so the starting value matters and each case
    // leaves the account ready for the next.
    ASSERT_EQ(account->autoRenew().value(), std::optional(true));
    struct Case {
        const char* name;
        std::function<void()> answer;
        std::optional<bool> after;
        QString notice;
        bool isError;
    };
    const Case cases[] = {
        {"refused",
         [&] {
             usermanager::SetAutoRenewResponse answer;
             answer.set_success(false);
             answer.set_error_code("card_not_bound");
             backend.enqueue<usermanager::SetAutoRenewResponse>(kUserManager, "SetAutoRenew", answer);
         },
         true, "Could not change auto-renewal. Try again.", true},
        {"failed call",
         [&] { backend.enqueueError(kUserManager, "SetAutoRenew", grpc::StatusCode::UNAVAILABLE, "socket closed"); },
         true, "Could not change auto-renewal. Try again.", true},
        {"kept on by the server",
         [&] {
             // The server accepts the request but answers that renewal is still on. The store must
             // follow the answer and stay on, while the notice names what was asked for, so it
             // says disabled and is not an error.
             usermanager::SetAutoRenewResponse answer;
             answer.set_success(true);
             answer.set_auto_renew(true);
             backend.enqueue<usermanager::SetAutoRenewResponse>(kUserManager, "SetAutoRenew", answer);
         },
         true, "Auto-renewal disabled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        c.answer();
        runTask(state->toggleAutoRenew(false), 30s);
        EXPECT_EQ(account->autoRenew().value(), c.after);
        // The busy flag has to be cleared on the failure paths too, or the switch would stay
        // locked after one refusal.
        EXPECT_FALSE(state->autoRenewBusy().value());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.notice);
        EXPECT_EQ(shown[0].isError, c.isError);
    }
    // The store's own call refuses with the payment text of the answer.
    usermanager::SetTrafficAutoTopUpResponse refusal;
    // One level below the state's toggles, the store reports a refusal by throwing PaymentError.
    // Turning it into a notice is the work of the caller, so here the exception itself is checked.
    refusal.set_success(false);
    refusal.set_error_code("insufficient_funds");
    backend.enqueue<usermanager::SetTrafficAutoTopUpResponse>(kUserManager, "SetTrafficAutoTopUp", refusal);
    try {
        runTask(account->setTrafficAutoTopUp(true), 30s);
        // Reached only if nothing was thrown. Without this line a refusal taken for success would
        // pass the test silently.
        ADD_FAILURE() << "a refusal must fail";
    } catch (const PaymentError& error) {
        EXPECT_EQ(QString::fromStdString(error.message()), paymentErrorMessage("insufficient_funds", ""));
    }
    EXPECT_FALSE(account->trafficPlan().value().trafficAutoTopupEnabled);
}

TEST_F(ProfileSectionsTest, APackageIsBoughtFromTheBalanceThroughItsPaymentSheet) {
    ProfileScreen* page = showPage();
    auto* row = find<TrafficPackageRow>(page, "traffic_package_gb-10");
    EXPECT_EQ(row->detail()->text(), "10 GB");
    EXPECT_EQ(row->price()->text(), "150 ₽");
    EXPECT_EQ(find<TrafficPackageRow>(page, "traffic_package_gb-50")->detail()->text(), "55 GB · +5 GB gift");
    // The click opens the payment sheet and buys nothing yet. The purchase is the callback handed
    // over with the sheet, and the count of one after running it shows that the click sent no
    // purchase of its own.
    QTest::mouseClick(row->buyButton(), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return !record->payments.empty(); }));
    EXPECT_EQ(record->calls.back(), "payment:package:gb-10");
    const auto payTen = record->payments.back().onPayFromBalance;
    ASSERT_TRUE(payTen);
    EXPECT_TRUE(runTask(payTen(), 30s));
    const auto purchases = backend.callsTo(kXrayManager, "PurchaseTrafficPackageWithBalance");
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].requestAs<PurchaseTrafficPackageWithBalanceRequest>().package_id(), "gb-10");
    EXPECT_TRUE(shown.empty());  // the payment sheet says it was paid
    // The balance is fetched again after the purchase: 350.00 less the package's 150 leaves
    // 200.00, which is also what the cases below have to spend.
    runTask(payments->refreshAccount(), 30s);
    EXPECT_EQ(payments->account().value()->balance, "200.00");

    struct Case {
        const char* name;
        const char* packageId;
        std::function<void()> answer;
        QString notice;
    };
    // The first case queues no answer and rests on the remaining 200.00 not covering gb-50. The
    // other two queue a refusal and a transport error for gb-10, which the balance would cover, so
    // the queued answer is what makes them fail.
    const Case cases[] = {
        {"too little money", "gb-50", [] {}, "Not enough funds in the account."},
        {"refused", "gb-10",
         [&] {
             PurchaseTrafficPackageWithBalanceResponse refusal;
             refusal.set_success(false);
             refusal.set_error_code("traffic_package_not_found");
             refusal.set_message("traffic package not found");
             backend.enqueue<PurchaseTrafficPackageWithBalanceResponse>(kXrayManager, "PurchaseTrafficPackageWithBalance",
                                                                        refusal);
         },
         paymentErrorMessage("traffic_package_not_found", "traffic package not found",
                             lookupAppLocalizations(AppLanguage::en))},
        {"failed call", "gb-10",
         [&] {
             backend.enqueueError(kXrayManager, "PurchaseTrafficPackageWithBalance", grpc::StatusCode::UNAVAILABLE,
                                  "raw transport words");
         },
         paymentFallbackText(lookupAppLocalizations(AppLanguage::en))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        c.answer();
        // A new purchase gets a new idempotency key from the clock.
        scheduler->advance(5ms);
        // Takes the package as the account offers it, with its real price and flags. If no id
        // matched, the package would stay at its defaults and the purchase would be for nothing
        // the account sells.
        TrafficPackageView package;
        for (const auto& offered : account->trafficPlan().value().trafficPackages)
            if (offered.packageId == c.packageId) package = offered;
        // A failed purchase comes back as false with an error notice and does not throw, so a
        // caller need not catch anything.
        EXPECT_FALSE(runTask(page->state().buyTrafficPackageWithBalance(package), 30s));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.notice);
        EXPECT_TRUE(shown[0].isError);
        EXPECT_EQ(shown[0].duration, 2000ms);
    }

    // A package that cannot be bought has a disabled button.
    QWidget holder;
    AppLocalizations::provide(&holder, AppLanguage::en);
    // The section belongs to `holder` as its Qt parent and is deleted with it, so the reference to
    // a bare `new` does not leak.
    auto& section = *new TrafficSection(&holder);
    TrafficPlanState plan;
    TrafficPackageView closed;
    closed.packageId = "closed";
    closed.creditedGb = 1;
    closed.purchaseEnabled = false;
    plan.trafficPackages = {closed};
    section.present({plan, false, {}, {}});
    ASSERT_EQ(section.packageRows().size(), 1u);
    EXPECT_FALSE(section.packageRows()[0]->buyButton()->isEnabled());
}

TEST_F(ProfileSectionsTest, TheReferralCardWaitsForTelegramThenCopiesTheFullLinkAndTheCode) {
    // A known text in the clipboard makes an unwanted copy visible: it must still be there after
    // the clicks on rows that are not ready.
    QGuiApplication::clipboard()->setText("before");
    ProfileScreen* page = showPage();
    auto* notice = find<TelegramLinkNotice>(page, "profile_referral_telegram_notice");
    auto* codeRow = find<PromoCodeRow>(page, "profile_referral_code_copy_row");
    auto* linkRow = find<InviteLinkRow>(page, "profile_referral_link_copy_row");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(codeRow->shownText(), "Not ready yet");
    EXPECT_EQ(linkRow->shownText(), "Not ready yet");
    EXPECT_FALSE(linkRow->copyButton()->isVisible());
    EXPECT_EQ(find<InfoRow>(page, "profile_referral_confirmed")->value()->text(), "2/5");
    EXPECT_EQ(find<InfoRow>(page, "profile_referral_spend")->value()->text(), "200.00 ₽");
    QTest::mouseClick(codeRow, Qt::LeftButton);
    QTest::mouseClick(linkRow, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(shown.empty());
    QTest::mouseClick(notice->button(), Qt::LeftButton);
    ASSERT_TRUE(run([&] { return !record->calls.empty(); }));
    EXPECT_EQ(record->calls.back(), "security");

    // Signed in with Telegram: linked, whatever the security status says.
    frame.reset();
    // The first page is dropped and a new one built for the new sign-in method. The earlier widget
    // pointers belong to the old page, so each one is looked up again before use.
    account->setAuthMethod("telegram");
    page = showPage();
    notice = find<TelegramLinkNotice>(page, "profile_referral_telegram_notice");
    codeRow = find<PromoCodeRow>(page, "profile_referral_code_copy_row");
    linkRow = find<InviteLinkRow>(page, "profile_referral_link_copy_row");
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(codeRow->shownText(), "DEMO2026");
    // The shown text drops the scheme and keeps the first 24 and the last 10 characters around
    // three dots, 37 in all. The copy button must still give the full link, as the clipboard check
    // shows.
    EXPECT_EQ(linkRow->shownText(), "t.me/zelvo_topup_bot?sta...emo-user-1");
    shown.clear();
    QTest::mouseClick(linkRow->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://t.me/zelvo_topup_bot?start=ref_demo-user-1");
    QTest::mouseClick(codeRow, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "DEMO2026");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Referral link copied");
    EXPECT_EQ(shown[1].text, "Promo code copied");
    EXPECT_EQ(shown[1].duration, 4000ms);
    EXPECT_FALSE(shown[1].isError);
}

TEST_F(ProfileSectionsTest, ThePromoEntryWritesCapitalsAndShowsEachOutcome) {
    ProfileScreen* page = showPage();
    auto* entry = find<PromoCodeEntry>(page, "profile_referral_promo_entry");
    QLineEdit* field = entry->field();
    QPushButton* apply = entry->applyButton();
    // A hidden label counts as no message, even if it still holds an old text, so an empty result
    // means that the user sees nothing.
    const auto message = [&] { return entry->message()->isVisible() ? entry->message()->text() : QString(); };
    const auto red = [&] { return entry->message()->palette().color(QPalette::WindowText) == kDebitRed; };
    // Applies and waits for the outcome of the call that makes `calls` calls in all.
    const auto applyNow = [&](std::size_t calls) {
        // `calls` is the total since the test began and not an increase. The old message can still
        // be visible just after the click, so the call count is what ties the wait to the new
        // request. With 0, for input that is not sent, the message alone decides.
        QTest::mouseClick(apply, Qt::LeftButton);
        return run([&] {
            return callsTo(kPaymentGateway, "ApplyPromoCode") == calls && !page->state().promoApplying().value() &&
                   !message().isEmpty();
        });
    };
    const AppLocalizations& en = lookupAppLocalizations(AppLanguage::en);

    // Only blanks: asked for a code, nothing sent, never busy.
    QTest::keyClicks(field, "   ");
    ASSERT_TRUE(applyNow(0));
    EXPECT_EQ(message(), "Enter a promo code.");
    EXPECT_TRUE(red());
    EXPECT_EQ(callsTo(kPaymentGateway, "ApplyPromoCode"), 0u);

    struct Case {
        // Null leaves the field as it is and applies the same code again. So the second case
        // repeats ZELVO100 and is told that it was already applied, and the last case sends NOPE
        // once more into a lost connection.
        const char* typed;
        std::function<void()> answer;
        QString message;
        bool isError;
    };
    const Case cases[] = {
        {"zelvo100", [] {}, "+100.00 ₽ added to your balance.", false},
        {nullptr, [] {}, "This promo code has already been applied.", false},
        {"nope", [] {}, paymentErrorMessage("promo_code_invalid", "", en), true},
        // A lost connection reads as the payment text, never as the transport's own words.
        {nullptr,
         [&] {
             backend.enqueueError(kPaymentGateway, "ApplyPromoCode", grpc::StatusCode::UNAVAILABLE,
                                  "failed to connect to all addresses; raw transport words");
         },
         paymentFallbackText(en), true},
    };
    std::size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        if (c.typed) {
            field->clear();
            QTest::keyClicks(field, c.typed);
        }
        c.answer();
        // The total is raised before each wait, so the four cases wait for 1, 2, 3 and 4 calls. An
        // answer left over from an earlier case cannot satisfy a later one.
        ASSERT_TRUE(applyNow(++calls));
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(red(), c.isError);
        EXPECT_FALSE(message().contains("raw transport"));
        // The input keeps the code.
        EXPECT_EQ(field->text(), c.typed ? QString(c.typed).toUpper() : field->text());
        EXPECT_TRUE(field->isEnabled());
    }
    EXPECT_EQ(backend.callsTo(kPaymentGateway, "ApplyPromoCode")[0].requestAs<paymentgateway::ApplyPromoCodeRequest>().code(),
              "ZELVO100");
    // The demo account's 350.00 plus the bonus of 100.00 gives 450.00. The repeated code and the
    // two failures added nothing, and the store has the new balance without a refresh made by the
    // test.
    EXPECT_EQ(payments->account().value()->balance, "450.00");

    // While a code is applied the input and the button are off and a second apply sends nothing.
    const auto held = testing::holdAnswers<paymentgateway::ApplyPromoCodeRequest, paymentgateway::ApplyPromoCodeResponse>(
        backend, kPaymentGateway, "ApplyPromoCode", {paymentgateway::ApplyPromoCodeResponse()});
    // The answer is held from here, so the entry stays busy while every way of applying is tried:
    // the button, the state's own method and the Return key.
    QTest::mouseClick(apply, Qt::LeftButton);
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(held->waitForArrivals(1));
    drainEvents();
    ASSERT_TRUE(page->state().promoApplying().value());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(entry->busyIndicator()->isVisible());
    EXPECT_TRUE(message().isEmpty());
    // Called directly, past the disabled button. It has to finish while the first answer is still
    // held, which shows that it returns without sending and without waiting for the running
    // request.
    runTask(page->state().applyPromoCode(), 30s);
    QTest::keyClick(field, Qt::Key_Return);
    held->releaseOne();
    ASSERT_TRUE(run([&] { return !page->state().promoApplying().value(); }));
    // One more than the four cases above, so of all the attempts only the first click was sent.
    EXPECT_EQ(callsTo(kPaymentGateway, "ApplyPromoCode"), calls + 1);
}

TEST_F(ProfileSectionsTest, PromoCodesTurnedOffByThePolicyHideTheEntryAndApplyNothing) {
    refuseFeature("promo_code_v1");
    // The refusal takes effect when the policy is fetched, and that is done before the page is
    // built so that the page starts with the feature off.
    runTask(policy->refresh(true), 30s);
    ProfileScreen* page = showPage();
    EXPECT_FALSE(find<PromoCodeEntry>(page, "profile_referral_promo_entry")->isVisible());
    EXPECT_TRUE(find<InviteLinkRow>(page, "profile_referral_link_copy_row")->isVisible());
    // With the entry hidden there is nothing to click, so the code is set and applied on the
    // state. Hiding the widget is not enough: the state must refuse as well.
    page->state().setPromoCodeField("ZELVO100");
    runTask(page->state().applyPromoCode(), 30s);
    EXPECT_EQ(callsTo(kPaymentGateway, "ApplyPromoCode"), 0u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "This version is no longer supported. Update Zelvo VPN to continue.");
    // The refusal is given as a notice. The entry's own message stays empty, since the entry is
    // hidden and the text would not be seen.
    EXPECT_TRUE(page->state().promoMessage().value().text.isEmpty());
}

}  // namespace
}  // namespace zelvo
