// The payment sheet's App Store section on screen (offscreen), driven by clicks: a scripted store and
// the demo backend's confirmations over TLS behind it. A top-up and a plan bought and confirmed, a
// restore, the outcomes a store or a failed confirmation gives, the section without products, and a
// direct build, which never shows the section.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/billing/payment_sheet/payment_sheet_view.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "testing/backend/demo_store_confirmations.h"
#include "testing/platform_fakes/fake_in_app_purchases.h"
#include "tests/app/billing/payment_sheet/payment_sheet_fixture.h"
#include "tests/app/billing/payment_sheet/sheet_window.h"

namespace zelvo {
namespace {

// A price as the sheet shows it: kept left to right inside text of either direction.
QString isolated(const QString& price) { return QChar(0x2066) + price + QChar(0x2069); }

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::FakeInAppPurchases;
using testing::FakeReply;
using testing::kDemoStorePlanId;
using testing::kDemoStorePlanProduct;
using testing::kDemoStoreTopUpProduct;
using testing::kPaymentGateway;
using testing::kUserManager;
using testing::spinUntil;
using testing::storeUpdate;

// The second top-up offer. The demo store does not sell it, so the top-up test only chooses it and
// then goes back to the 500 offer before buying.
constexpr const char* kTopUpThousand = "demo.store.balance-1000";

// A store whose availability answers only when the test lets it: the products are still loading.
class HeldStore : public FakeInAppPurchases {
public:
    // Takes its own future from `release`, so several sheets can wait at once. `available` is read
    // only after the wait: a test may change it while the call is held, and the held call answers
    // with the new value.
    QCoro::Task<bool> isAvailable() override {
        auto held = release.future().wait();
        co_await std::move(held);
        co_return available;
    }
    // Completed at most once per test. After that it stays completed, so sheets opened later get
    // their answer without waiting.
    Completer<void> release;
};

// Replaces the sample plan's id with the one that `tables` maps to a store product. The price of
// 499 is the plan's own, which the summary row shows as "499 ₽"; the "499,00 ₽" on the buy button
// is the store's text.
SubscriptionPlan storePlan() {
    SubscriptionPlan plan = testing::samplePlan(499);
    plan.id = kDemoStorePlanId;
    plan.planMode = "zelvo_5g";
    plan.billable = true;
    return plan;
}

class PaymentSheetAppStoreViewTest : public testing::PaymentSheetFixture {
protected:
    // The base set-up goes first because it prepares the backend and the client that the
    // confirmations and the purchase manager work with.
    void SetUp() override {
        PaymentSheetFixture::SetUp();
        testing::installDemoStoreConfirmations(backend, [](const testing::FakeGrpcCall&) { return true; });
        store_->available = true;
        // The prices are ready-made strings with a decimal comma, as the store words them. The
        // sheet writes its own amounts with a point ("500.00 ₽"), so a check can tell which of the
        // two a widget shows.
        store_->products = {{kDemoStorePlanProduct, "499,00 ₽"}, {kDemoStoreTopUpProduct, "500,00 ₽"},
                            {kTopUpThousand, "1 000,00 ₽"}};
        window = testing::shownSheetWindow();
    }
    // The sheets are children of the window and were built from the base fixture's payments store.
    // They go first, with the events they left behind, before the base tear-down resets that
    // store.
    void TearDown() override {
        window.reset();
        drainEvents();
        PaymentSheetFixture::TearDown();
    }

    // Starts from the fixture's "direct" dependencies and sets the channel. The purchase factory
    // is set for whichever channel is asked for, so on a direct build it is the channel, not a
    // missing factory, that keeps the section away.
    PaymentSheetDependencies storeDependencies(const char* channel = "app_store") {
        PaymentSheetDependencies deps = dependencies();
        deps.distributionChannel = channel;
        // Each call makes a new manager, while the scripted store, the scheduler and the tables
        // are shared by all of them. It captures the fixture, which therefore has to outlive the
        // sheets.
        deps.makeAppStorePurchases = [this] {
            return std::make_unique<AppStorePurchaseManager>(
                AppStorePurchaseDependencies{store_, AppStoreConfirmationClient(*client), scheduler, tables});
        };
        return deps;
    }
    // Takes both arguments by value: they live in the coroutine's frame, while references would
    // dangle once `open` has returned and the sheet is still showing.
    QCoro::Task<> show(PaymentSheetDependencies deps, PaymentSheetRequest request) {
        auto showing = showPaymentSheetWith(window.get(), std::move(deps), std::move(request));
        co_await std::move(showing);
    }
    // Finds the new sheet by comparing the window's sheets before and after, because a test may
    // have more than one open. On failure it reports and returns null, so callers assert on the
    // pointer before using it.
    PaymentSheet* open(PaymentSheetRequest request = {}, const char* channel = "app_store") {
        const auto before = window->findChildren<PaymentSheet*>();
        // No event loop runs between this call and the search below: the sheet has to exist by the
        // time the spawned task first suspends.
        spawn(show(storeDependencies(channel), std::move(request)), "test.paymentSheet");
        for (auto* sheet : window->findChildren<PaymentSheet*>())
            if (!before.contains(sheet)) return sheet;
        ADD_FAILURE() << "no sheet opened";
        return nullptr;
    }
    // Opens the sheet and waits until its products are loaded.
    PaymentSheet* openLoaded(PaymentSheetRequest request = {}) {
        // Needs `release` to be completed, otherwise the store's availability does not answer and
        // the wait runs out.
        PaymentSheet* sheet = open(std::move(request));
        // The `&&` keeps a null sheet from being dereferenced. A failed expectation does not stop
        // the helper, so null is passed on to the caller.
        EXPECT_TRUE(sheet && spinUntil([&] { return !sheet->state().appStoreBusy(); }));
        return sheet;
    }
    // Returns the first widget of that name that is not hidden within the sheet, or null. Tests
    // use null to state that something is not offered, so a widget that exists but is hidden
    // counts as absent here.
    template <class T = QWidget>
    T* find(PaymentSheet* sheet, const QString& name) const {
        for (T* widget : sheet->findChildren<T*>(name))
            if (widget->isVisibleTo(sheet)) return widget;
        return nullptr;
    }
    // A missing label gives a marker such as "<no payment_result_title>" instead of a null
    // dereference, so a failed comparison names the widget that was not there.
    QString textOf(PaymentSheet* sheet, const char* name) const {
        auto* label = find<QLabel>(sheet, name);
        return label ? label->text() : QString("<no %1>").arg(name);
    }
    // The value of a summary row.
    QString rowValue(PaymentSheet* sheet, const char* row) const {
        // The row itself must be visible; the value is then the label named "summary_value" inside
        // it. A missing row and a row without a value give the same marker.
        QWidget* widget = find(sheet, row);
        auto* value = widget ? widget->findChild<QLabel*>("summary_value") : nullptr;
        return value ? value->text() : QString("<no %1>").arg(row);
    }
    // The assertion leaves only this helper: after a null widget the calling test goes on with a
    // recorded failure. The click is sent to the widget itself, wherever it is scrolled to.
    void click(QWidget* widget) const {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // A sheet without a step view gives an empty string, which equals none of the step names the
    // tests compare with.
    static QString stepOf(PaymentSheet* sheet) { return sheet->stepView() ? sheet->stepView()->objectName() : QString(); }
    // Clicks `button` and waits until the store was asked to buy or restore.
    void startInStore(PaymentSheet* sheet, const char* button) {
        // Purchases and restores are added up so that one helper serves both buttons. The count is
        // relative because the store keeps its purchases across sheets: in the third case of a
        // table that buys once per case it is 2 here, and the wait ends at 3.
        const std::size_t asked = store_->purchases.size() + static_cast<std::size_t>(store_->restores);
        click(find(sheet, button));
        // Checked before any event is processed: the loading step has to appear within the click,
        // not only when the store answers.
        EXPECT_EQ(stepOf(sheet), "loading");
        EXPECT_EQ(textOf(sheet, "payment_loading_detail"), "Preparing App Store payment...");
        EXPECT_TRUE(spinUntil([&] {
            return store_->purchases.size() + static_cast<std::size_t>(store_->restores) > asked;
        }));
    }
    // Closes the sheet with its close button and waits until it is gone (its purchase manager with it).
    void closeAndWait(PaymentSheet* sheet) const {
        // The guard turns null when the sheet is destroyed, so the wait can watch it without
        // touching a dead object.
        QPointer<PaymentSheet> guard(sheet);
        click(sheet->closeButton());
        EXPECT_TRUE(spinUntil([&] {
            // Processing events in a nested wait leaves deferred deletions pending in Qt, so they
            // are sent by hand on each round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return guard.isNull();
        }));
    }
    // Counts the calls that reached the demo backend's user manager since the test began.
    std::size_t confirmations(const char* call) const { return backend.callsTo(kUserManager, call).size(); }

    // The scripted App Store. The base fixture's `store`, without the underscore, is the payments
    // store on the gateway.
    std::shared_ptr<HeldStore> store_ = std::make_shared<HeldStore>();
    // Its time is moved by the test, so a wait of minutes inside the purchase manager takes no
    // real time.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    AppStoreProductTables tables{{{kDemoStorePlanId, kDemoStorePlanProduct}},
                                 {{"500", kDemoStoreTopUpProduct}, {kTopUpThousand, "1000"}}};
    // The parent of the sheets a test opens; `open` looks for them among its children.
    std::unique_ptr<QWidget> window;
};

// Lets every store's availability answer at once (the loading tests hold it).
class PaymentSheetAppStoreReadyTest : public PaymentSheetAppStoreViewTest {
protected:
    // The base set-up has already made the store available, so each sheet opened afterwards loads
    // its products without being held.
    void SetUp() override {
        PaymentSheetAppStoreViewTest::SetUp();
        store_->release.setValue();
    }
};

// Follows one purchase through its whole path: offer, store request, delivered update,
// confirmation by the backend, completion in the store, balance refresh and the result step.
TEST_F(PaymentSheetAppStoreReadyTest, ATopUpChosenAmongTheOffersIsBoughtConfirmedAndFinished) {
    PaymentSheet* sheet = openLoaded();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(stepOf(sheet), "method");
    EXPECT_EQ(textOf(sheet, "payment_ios_iap_title"), "Secure App Store checkout");
    // The 500 offer is chosen without a click, so the amount, the checked chip and the buy button
    // already agree when the section appears.
    EXPECT_EQ(rowValue(sheet, "payment_ios_iap_amount"), "500.00 ₽");
    // No method list and no restore for a top-up.
    EXPECT_EQ(find(sheet, "payment_method_card"), nullptr);
    EXPECT_EQ(find(sheet, "payment_ios_iap_restore_button"), nullptr);
    EXPECT_EQ(find(sheet, "payment_ios_telegram_topup_fallback"), nullptr);
    auto* fiveHundred = find<QPushButton>(sheet, QString("payment_ios_balance_") + kDemoStoreTopUpProduct);
    auto* thousand = find<QPushButton>(sheet, QString("payment_ios_balance_") + kTopUpThousand);
    ASSERT_TRUE(fiveHundred && thousand);
    EXPECT_EQ(fiveHundred->text(), isolated("500,00 ₽"));
    EXPECT_TRUE(fiveHundred->isChecked());
    EXPECT_FALSE(thousand->isChecked());
    auto* buy = find<QPushButton>(sheet, "payment_ios_iap_buy_button");
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(buy->text(), QString("Buy for ") + isolated("500,00 ₽"));
    EXPECT_EQ(buy->height(), 48);
    EXPECT_TRUE(buy->isEnabled());

    // The 1000 offer: the chip, the amount and the button follow it.
    click(thousand);
    // The widgets are looked up by name again rather than through the earlier pointers, so the
    // checks also hold if the choice rebuilt the section.
    EXPECT_EQ(rowValue(sheet, "payment_ios_iap_amount"), "1000.00 ₽");
    EXPECT_TRUE(find<QPushButton>(sheet, QString("payment_ios_balance_") + kTopUpThousand)->isChecked());
    EXPECT_EQ(find<QPushButton>(sheet, "payment_ios_iap_buy_button")->text(), QString("Buy for ") + isolated("1 000,00 ₽"));
    // Back to 500, which the demo store sells.
    click(find(sheet, QString("payment_ios_balance_") + kDemoStoreTopUpProduct));

    // Taken before the purchase because the account may have been loaded already; only an increase
    // after it proves a refresh.
    const auto accountLoads = backend.callsTo(kPaymentGateway, "GetMyAccount").size();
    startInStore(sheet, "payment_ios_iap_buy_button");
    // Exactly one: switching between the offers must not have asked the store for anything.
    ASSERT_EQ(store_->purchases.size(), 1u);
    // A top-up can be bought again and again, so it goes to the store as a consumable product.
    EXPECT_TRUE(store_->purchases[0].consumable);
    EXPECT_EQ(store_->purchases[0].param.product.productId, kDemoStoreTopUpProduct);
    // The store's answer starts the confirmation, which travels over the network; the success step
    // therefore needs the wait below.
    store_->deliver({storeUpdate(PurchaseStatus::purchased, kDemoStoreTopUpProduct, "tx-top", "1700000000000")});

    ASSERT_TRUE(spinUntil([&] { return stepOf(sheet) == "success"; }));
    EXPECT_EQ(confirmations("ConfirmAppleBalanceTopUp"), 1u);
    ASSERT_EQ(store_->completed.size(), 1u);  // finished once the backend accepted it
    // The balance was refreshed before the done view.
    EXPECT_GT(backend.callsTo(kPaymentGateway, "GetMyAccount").size(), accountLoads);
    EXPECT_EQ(sheet->titleText(), "Done!");
    EXPECT_EQ(textOf(sheet, "payment_result_title"), "Account topped up!");
    EXPECT_EQ(textOf(sheet, "payment_result_message"), "+500.00 ₽ to balance");
}

TEST_F(PaymentSheetAppStoreReadyTest, APlanShowsItsSummaryAndIsRestored) {
    PaymentSheetRequest request;
    request.plan = storePlan();
    // Its presence is what puts the balance payment on offer, checked below. The test does not pay
    // with it, so the answer does not matter.
    request.onPayPlanFromBalance = [](SubscriptionPlan) -> QCoro::Task<bool> { co_return false; };
    PaymentSheet* sheet = openLoaded(request);
    ASSERT_NE(sheet, nullptr);
    // Only the presence of the row is checked: a missing one would give the "<no ...>" marker.
    EXPECT_FALSE(rowValue(sheet, "payment_ios_iap_plan").startsWith("<no"));
    EXPECT_EQ(rowValue(sheet, "payment_ios_iap_duration"), "30 days of access");
    EXPECT_EQ(rowValue(sheet, "payment_ios_iap_price"), "499 ₽");
    EXPECT_FALSE(rowValue(sheet, "payment_ios_iap_traffic").startsWith("<no"));
    EXPECT_EQ(find(sheet, "payment_ios_iap_amount"), nullptr);
    EXPECT_NE(find(sheet, "subscription_pay_balance"), nullptr);  // the balance stays on offer beside it
    EXPECT_EQ(find<QPushButton>(sheet, "payment_ios_iap_buy_button")->text(), QString("Buy for ") + isolated("499,00 ₽"));
    auto* restore = find<QPushButton>(sheet, "payment_ios_iap_restore_button");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), "Restore purchase");
    EXPECT_TRUE(restore->isEnabled());

    startInStore(sheet, "payment_ios_iap_restore_button");
    EXPECT_EQ(store_->restores, 1);
    // While the store works on the request the sheet cannot be closed with its button.
    EXPECT_FALSE(sheet->closeButton()->isVisible());
    // A restored purchase takes the same path as a new one: the plan's confirmation call, then
    // completion in the store, then success.
    store_->deliver({storeUpdate(PurchaseStatus::restored, kDemoStorePlanProduct, "tx-old", "1600000000000")});
    ASSERT_TRUE(spinUntil([&] { return stepOf(sheet) == "success"; }));
    EXPECT_EQ(confirmations("ConfirmAppleInAppPurchase"), 1u);
    EXPECT_EQ(store_->completed.size(), 1u);
    EXPECT_EQ(textOf(sheet, "payment_result_title"), "Subscription activated!");
}

TEST_F(PaymentSheetAppStoreReadyTest, WhatAPurchaseThatDidNotSucceedShows) {
    // `answer` plays the store's or the backend's part and runs only after the store has been
    // asked to buy. An empty `text` means that the wording is not fixed, only that it is not the
    // pending message.
    struct Case {
        const char* name;
        std::function<void()> answer;
        QString text;
        // How many store transactions are completed: 1 when the store itself ended the purchase, 0
        // while it is pending or the backend has not accepted it. An unfinished transaction stays
        // in the store's queue and can still be confirmed.
        std::size_t finished;
    };
    const std::vector<Case> cases = {
        {"cancelled in the store",
         [this] { store_->deliver({storeUpdate(PurchaseStatus::canceled, kDemoStorePlanProduct, "tx-c")}); },
         "Payment was cancelled.", 1},
        {"a store error with its message",
         [this] {
             auto update = storeUpdate(PurchaseStatus::error, kDemoStorePlanProduct, "tx-e");
             update.errorMessage = "Card declined";
             store_->deliver({update});
         },
         "Card declined", 1},
        {"still pending in the store after three minutes",
         [this] {
             store_->deliver({storeUpdate(PurchaseStatus::pending, kDemoStorePlanProduct, "tx-p")});
             // 180 seconds on the virtual clock are the three minutes after which the sheet stops
             // waiting and reports the pending payment.
             scheduler->advance(180s);
         },
         "Payment is pending. Finish it in the App Store and check again.", 0},
        {"refused by the backend (a proof from another store)",
         [this] {
             auto update = storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-r");
             // The update says "purchased", yet the backend refuses the proof. The sheet then
             // shows its general text and the transaction stays unfinished.
             update.verificationSource = "play_store";
             store_->deliver({update});
         },
         "Could not process the payment. Try again.", 0},
        {"the confirmation call failed",
         [this] {
             // Queued before the purchase is delivered, because the delivery is what triggers the
             // confirmation call that takes this reply.
             backend.enqueue<usermanager::ConfirmAppleInAppPurchaseResponse>(
                 kUserManager, "ConfirmAppleInAppPurchase",
                 FakeReply<usermanager::ConfirmAppleInAppPurchaseResponse>::error(grpc::StatusCode::UNAVAILABLE,
                                                                                  "backend down"));
             store_->deliver({storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-f")});
         },
         "", 0},
    };
    PaymentSheetRequest request;
    request.plan = storePlan();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by the cases, so the completions are counted afresh for each one.
        store_->completed.clear();
        PaymentSheet* sheet = openLoaded(request);
        ASSERT_NE(sheet, nullptr);
        startInStore(sheet, "payment_ios_iap_buy_button");
        c.answer();
        ASSERT_TRUE(spinUntil([&] { return stepOf(sheet) == "payment-error-step"; }));
        const QString shown = textOf(sheet, "payment_error_message");
        if (c.text.isEmpty()) {
            // The reason of the failed call, at once and not as a pending payment.
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_NE(shown, "Payment is pending. Finish it in the App Store and check again.");
        } else {
            EXPECT_EQ(shown, c.text);
        }
        EXPECT_EQ(store_->completed.size(), c.finished);
        // "Try again" goes back to the section, never to a card form.
        click(find(sheet, "payment_retry_button"));
        EXPECT_EQ(stepOf(sheet), "method");
        EXPECT_NE(find(sheet, "payment_ios_iap_buy_button"), nullptr);
        // The next case delivers through the same store, so this sheet's purchase manager has to
        // be gone by then.
        closeAndWait(sheet);
    }
}

// Runs on the fixture that holds the availability, so the loading state lasts until the test ends
// it. Two sheets, a plan and a top-up, wait side by side for the same answer.
TEST_F(PaymentSheetAppStoreViewTest, WhileLoadingAndWithoutProductsTheSectionOffersWhatItCan) {
    // Loading: the button waits with its progress text; restore waits too.
    PaymentSheetRequest request;
    request.plan = storePlan();
    // `openLoaded` would not do here: it waits for the end of the loading that this part looks at.
    PaymentSheet* plan = open(request);
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(plan->state().appStoreBusy());
    // The same button name serves for loading and for a store that is not there; its text and the
    // progress widgets tell the two apart.
    auto* waiting = find<QPushButton>(plan, "payment_ios_iap_unavailable_button");
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isEnabled());
    EXPECT_EQ(textOf(plan, "payment_ios_iap_busy_text"), "Preparing App Store payment...");
    EXPECT_NE(find(plan, "payment_ios_iap_progress"), nullptr);
    EXPECT_FALSE(find(plan, "payment_ios_iap_restore_button")->isEnabled());
    PaymentSheet* topUp = open();
    ASSERT_NE(topUp, nullptr);
    // A top-up still loading shows the waiting button, not yet the Telegram card.
    EXPECT_NE(find(topUp, "payment_ios_iap_unavailable_button"), nullptr);
    EXPECT_EQ(find(topUp, "payment_ios_telegram_topup_fallback"), nullptr);

    // The store is not there.
    store_->available = false;
    store_->release.setValue();
    ASSERT_TRUE(spinUntil([&] { return !plan->state().appStoreBusy() && !topUp->state().appStoreBusy(); }));
    auto* unavailable = find<QPushButton>(plan, "payment_ios_iap_unavailable_button");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->text(), "App Store checkout is temporarily unavailable");
    EXPECT_FALSE(unavailable->isEnabled());
    EXPECT_EQ(find(plan, "payment_ios_iap_buy_button"), nullptr);
    // Restoring stays on offer without products, but the attempt ends in an error step and the
    // store is not asked. That is why the click is made directly: `startInStore` would wait for a
    // request that does not come.
    auto* restore = find<QPushButton>(plan, "payment_ios_iap_restore_button");
    ASSERT_TRUE(restore && restore->isEnabled());
    click(restore);
    ASSERT_TRUE(spinUntil([&] { return stepOf(plan) == "payment-error-step"; }));
    EXPECT_EQ(textOf(plan, "payment_error_message"), "No payment methods are available right now.");
    EXPECT_EQ(store_->restores, 0);

    // A top-up without a product to buy: the amount of 500 and the Telegram top-up card, no button.
    EXPECT_EQ(rowValue(topUp, "payment_ios_iap_amount"), "500.00 ₽");
    EXPECT_EQ(find(topUp, "payment_ios_iap_unavailable_button"), nullptr);
    EXPECT_EQ(find(topUp, "payment_ios_iap_buy_button"), nullptr);
    QWidget* fallback = find(topUp, "payment_ios_telegram_topup_fallback");
    ASSERT_NE(fallback, nullptr);
    // Telegram is not linked and the opener cannot link it: its button is there, disabled.
    auto* link = fallback->findChild<QPushButton*>("payment_ios_telegram_link_button");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isEnabled());
}

// Two conditions decide about the section: the store channel, and something other than a traffic
// package to pay for. Each failing condition has its own case, and the last case meets both.
TEST_F(PaymentSheetAppStoreReadyTest, OnlyAStoreBuildShowsTheSectionAndNeverForATrafficPackage) {
    PaymentSheetRequest plan;
    plan.plan = storePlan();
    PaymentSheetRequest package;
    package.trafficPackage = testing::samplePackage();
    const struct {
        const char* name;
        PaymentSheetRequest request;
        const char* channel;
        bool section;
    } cases[] = {
        {"direct top-up", {}, "direct", false},
        {"direct plan", plan, "direct", false},
        {"store traffic package", package, "app_store", false},
        {"store top-up", {}, "app_store", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentSheet* sheet = open(c.request, c.channel);
        ASSERT_NE(sheet, nullptr);
        drainEvents();
        EXPECT_EQ(stepOf(sheet), "method");
        bool anyStoreWidget = false;
        // Goes through all children by name prefix, hidden ones included: where the section does
        // not belong it must not be built at all, not merely be invisible.
        for (QObject* child : sheet->findChildren<QObject*>())
            if (child->objectName().startsWith("payment_ios_")) anyStoreWidget = true;
        EXPECT_EQ(anyStoreWidget, c.section);
        // The card method and the store section exclude each other: each case shows exactly one of
        // them.
        EXPECT_EQ(find(sheet, "payment_method_card") != nullptr, !c.section);
        closeAndWait(sheet);
    }
}

// Covers both sides of the height limit: a window of 420, where the step must scroll, and one of
// 1000, where it must not.
TEST_F(PaymentSheetAppStoreReadyTest, ASheetLowerThanItsStepScrollsToItsButtons) {
    window->resize(520, 420);
    PaymentSheetRequest request;
    request.plan = storePlan();
    // The balance payment is one more item in the step, which adds to the height that has to be
    // scrolled.
    request.onPayPlanFromBalance = [](SubscriptionPlan) -> QCoro::Task<bool> { co_return false; };
    PaymentSheet* sheet = openLoaded(request);
    ASSERT_NE(sheet, nullptr);
    drainEvents();
    EXPECT_LE(sheet->window()->height(), 420);
    QScrollArea* scroll = sheet->scrollArea();
    // A maximum above zero means that the step is taller than the viewport. Without this the
    // scrolling below would prove nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    auto* restore = find<QPushButton>(sheet, "payment_ios_iap_restore_button");
    ASSERT_NE(restore, nullptr);
    scroll->ensureWidgetVisible(restore);
    drainEvents();
    // The button's centre in viewport coordinates. This shows that a user can reach it, which the
    // simulated click alone would not, as it goes straight to the widget.
    const QPoint inViewport = restore->mapTo(scroll->viewport(), restore->rect().center());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport));
    startInStore(sheet, "payment_ios_iap_restore_button");
    EXPECT_EQ(store_->restores, 1);

    // A tall window: nothing to scroll, also with the Telegram top-up card, whose height follows its
    // width (the scroll bar taking width away must not keep it).
    window->resize(520, 1000);
    closeAndWait(sheet);
    PaymentSheet* roomy = openLoaded(request);
    drainEvents();
    EXPECT_EQ(roomy->scrollArea()->verticalScrollBar()->maximum(), 0);
    closeAndWait(roomy);
    // The release is already completed, so the next sheet reads this value at once and shows the
    // Telegram card instead of the offers.
    store_->available = false;
    PaymentSheetRequest topUp;
    topUp.telegramLinked = true;
    PaymentSheet* fallback = openLoaded(topUp);
    drainEvents();
    ASSERT_NE(find(fallback, "payment_ios_telegram_topup_fallback"), nullptr);
    EXPECT_EQ(fallback->scrollArea()->verticalScrollBar()->maximum(), 0);
    // Equal heights mean that the scroll area fits the step: nothing is cut off and no empty space
    // is left below it.
    EXPECT_EQ(fallback->scrollArea()->height(), fallback->stepView()->height());
}

}  // namespace
}  // namespace zelvo
