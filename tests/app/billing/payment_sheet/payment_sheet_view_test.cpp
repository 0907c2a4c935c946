// The payment sheet on screen (offscreen), driven by clicks against the demo gateway over TLS: a card
// top-up through loading to the created payment and its link card, the method lists of a device seat
// and of a store without crypto or Telegram Stars, the form's presets and labels, the narrow and wide
// layouts of the cards, and how the sheet ends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/api/errors/payment_errors.h"
#include "app/billing/payment_sheet/payment_sheet_view.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/clamped_text.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/snack_bar.h"
#include "tests/app/billing/payment_sheet/payment_sheet_fixture.h"
#include "tests/app/billing/payment_sheet/sheet_window.h"
#include "tests/app/billing/support/held_answers.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::kPaymentGateway;
using testing::runTask;
using testing::samplePackage;
using testing::drainEvents;
using testing::spinUntil;

// Runs a real sheet inside a shown window while the test plays the user. open() starts the sheet
// as a background coroutine and returns its widget, find() and click() drive it, stepOf() tells
// which step it is on, and `outcome` stays empty until the sheet has ended. Whatever goes over the
// network is awaited with spinUntil; step changes that need no answer are checked right after the
// click.
class PaymentSheetViewTest : public testing::PaymentSheetFixture {
protected:
    void SetUp() override {
        PaymentSheetFixture::SetUp();
        // The program's notices are timed by its scheduler; here the virtual one.
        auto context = std::make_shared<AppContext>();
        context->scheduler = scheduler;
        context->clock = scheduler->clock();
        // Installed before the window is built, so anything created under the window already finds
        // the virtual scheduler and its clock.
        AppContext::install(context);
        window = testing::shownSheetWindow();
    }
    void TearDown() override {
        // The window goes first and the events are drained next, so deletions still queued run
        // while the context and the base fixture exist. Uninstalling earlier would leave that late
        // work without a context.
        window.reset();
        drainEvents();
        AppContext::uninstall();
        PaymentSheetFixture::TearDown();
    }

    // The request is taken by value, so the coroutine's frame keeps it for as long as the sheet is
    // open. The result is written to the fixture only once the awaited sheet has ended, which
    // makes an empty `outcome` mean "still open".
    QCoro::Task<> show(PaymentSheetRequest request) {
        auto showing = showPaymentSheetWith(window.get(), dependencies(), std::move(request));
        outcome = co_await std::move(showing);
    }
    // Opens a sheet; gives it (an ended one may still wait for its deletion).
    PaymentSheet* open(PaymentSheetRequest request = {}) {
        // The sheets already under the window are noted first, and the new one is found as the one
        // not in that list. A test that opens several sheets in turn therefore can't be handed an
        // old one awaiting deletion.
        const auto before = window->findChildren<PaymentSheet*>();
        // Cleared so that a result left by an earlier sheet can't satisfy a wait for this one.
        outcome.reset();
        // The search below follows with no event processing between, so the coroutine has to
        // create its sheet before it first suspends.
        spawn(show(std::move(request)), "test.paymentSheet");
        for (auto* sheet : window->findChildren<PaymentSheet*>())
            if (!before.contains(sheet)) return sheet;
        // This records a failure but doesn't stop the test, so callers assert on the returned
        // pointer before using it.
        ADD_FAILURE() << "no sheet opened";
        return nullptr;
    }
    // The shown widget of that name (a view of a step left behind goes away later, hidden).
    template <class T = QWidget>
    T* find(PaymentSheet* sheet, const char* name) const {
        // Visibility is judged relative to the sheet: a widget counts unless it, or a parent below
        // the sheet, is hidden. Two steps may hold widgets of the same name, and this picks the
        // one in the current step.
        for (T* widget : sheet->findChildren<T*>(name))
            if (widget->isVisibleTo(sheet)) return widget;
        return nullptr;
    }
    // A null widget fails here, but the assertion leaves only this helper; the calling test
    // carries on with its next line.
    void click(QWidget* widget) const {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Steps are told apart by the object name of their view; a sheet without a step view gives an
    // empty string, which matches none of the expected names.
    static QString stepOf(PaymentSheet* sheet) { return sheet->stepView() ? sheet->stepView()->objectName() : QString(); }

    // Created with the fixture object, before SetUp runs, because SetUp hands it and its clock to
    // the context.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<QWidget> window;
    std::optional<PaymentSheetOutcome> outcome;
};

TEST_F(PaymentSheetViewTest, ACardTopUpGoesThroughLoadingToTheCreatedPaymentAndItsLink) {
    // The answer is held back for 300 ms so that the loading step stays up while its title, detail
    // and hidden close button are checked.
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitFiatDeposit",
                                                        FakeReply<paymentgateway::InitDepositResponse>(
                                                            [] {
                                                                paymentgateway::InitDepositResponse r;
                                                                r.set_success(true);
                                                                r.set_deposit_id("dep-view");
                                                                r.set_payment_url("https://pay.zelvo.test/checkout?deposit=dep-view");
                                                                return r;
                                                            }())
                                                            .withDelay(300ms));
    PaymentSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(stepOf(sheet), "method");
    EXPECT_EQ(sheet->titleText(), "Top up account");
    EXPECT_LE(sheet->width(), PaymentSheet::kMaxWidth);
    click(find(sheet, "payment_method_card"));
    EXPECT_EQ(stepOf(sheet), "form");
    auto* submit = find<QPushButton>(sheet, "payment_submit_button");
    ASSERT_NE(submit, nullptr);
    // Nothing has been typed or picked yet: 500 is the amount the form starts with, and the
    // loading detail below repeats it.
    EXPECT_EQ(submit->text(), "Top up 500.00 ₽");
    EXPECT_EQ(submit->height(), 48);
    click(submit);
    EXPECT_EQ(stepOf(sheet), "loading");
    EXPECT_EQ(sheet->titleText(), "Processing...");
    // The sheet can't be closed by its button while the request is under way; the button is back
    // on the success step.
    EXPECT_FALSE(sheet->closeButton()->isVisible());
    EXPECT_EQ(find<QLabel>(sheet, "payment_loading_detail")->text(), "500.00 ₽ by bank card");

    ASSERT_TRUE(spinUntil([&] { return stepOf(sheet) == "success"; }));
    EXPECT_EQ(sheet->titleText(), "Payment created");
    EXPECT_TRUE(sheet->closeButton()->isVisible());
    EXPECT_EQ(find<QLabel>(sheet, "payment_result_title")->text(), "Payment created");
    EXPECT_EQ(find<QLabel>(sheet, "payment_result_message")->text(), "Finish the payment using the link below.");
    QWidget* link = find(sheet, "payment_link_card");
    ASSERT_NE(link, nullptr);
    // The card shows only the host of the payment address, while the click must open the full
    // address with its query.
    EXPECT_TRUE(link->findChild<ClampedText*>()->text() == "pay.zelvo.test");
    click(link);
    drainEvents();
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"in-app https://pay.zelvo.test/checkout?deposit=dep-view"}));
    // A link that opened leaves no notice, so the one awaited further down can only come from the
    // refused attempt.
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);

    // A machine where nothing opens it (no web browser): the link is copied and a notice shows it; the
    // log never names it.
    const QString paymentLink = "https://pay.zelvo.test/checkout?deposit=dep-view";
    // Both ways of opening are refused, which forces the fallback to the clipboard.
    opener->refuse = {LinkOpenMode::inAppView, LinkOpenMode::externalApplication};
    // Capturing starts only now, so the lines examined below are those of the failed opening.
    LogCapture log;
    click(link);
    ASSERT_TRUE(spinUntil([&] { return SnackBar::current(window.get()) != nullptr; }));
    const QString notice = SnackBar::current(window.get())->text();
    EXPECT_TRUE(notice.startsWith("No web browser opened the payment link. It is copied: paste it into a browser."))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(paymentLink)) << notice.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), paymentLink);
    // Refused attempts are recorded too: one from the first click, then the in-app view and the
    // external application from the second, 1 + 2 = 3.
    EXPECT_EQ(opener->opened.size(), 3u);
    // Without at least one line the loop below would pass with nothing checked.
    EXPECT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("dep-view"), std::string::npos) << line;
    opener->refuse.clear();

    click(find(sheet, "payment_done_button"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, PaymentSheetOutcome::closed);
    // Leaving through the done button also returns the store's payment state to idle, ready for
    // another payment.
    EXPECT_EQ(store->flowState().value(), PaymentFlowState::idle);
}

TEST_F(PaymentSheetViewTest, ADeviceSeatOffersNoCardAndPaysFromTheBalance) {
    PaymentSheetRequest seat;
    seat.purpose = kExtraDeviceSeatPurpose;
    seat.fixedAmount = "99";
    seat.showCardMethod = false;
    // The co_return is never reached, but it makes the lambda a coroutine. Without it the
    // exception would leave the call itself rather than surface when the task is awaited.
    seat.onPayFromBalance = []() -> QCoro::Task<bool> {
        throw PaymentError("Not enough money on the balance", "insufficient_funds");
        co_return false;
    };
    PaymentSheet* sheet = open(seat);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(find(sheet, "payment_method_card"), nullptr);
    auto* balance = find<PaymentMethodTile>(sheet, "subscription_pay_balance");
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->title(), "Pay from balance");
    EXPECT_EQ(balance->subtitle(), "Use your Zelvo balance now");
    click(balance);
    ASSERT_TRUE(spinUntil([&] { return stepOf(sheet) == "payment-error-step"; }));
    // The text of the thrown PaymentError reaches the error step unchanged.
    EXPECT_EQ(find<QLabel>(sheet, "payment_error_message")->text(), "Not enough money on the balance");
    click(find(sheet, "payment_retry_button"));
    EXPECT_EQ(stepOf(sheet), "method");
    // Paying from the balance went through the request's callback alone, so the gateway has seen
    // no payment call, even after the retry button led back to the methods.
    EXPECT_TRUE(paymentCalls().empty());

    // The crypto form: the seat's fixed price, no presets, currency chips.
    click(find(sheet, "payment_method_crypto"));
    EXPECT_EQ(stepOf(sheet), "form");
    EXPECT_EQ(find<QLabel>(sheet, "payment_fixed_amount")->text(), "99.00 ₽");
    EXPECT_EQ(find(sheet, "payment_amount_field"), nullptr);
    EXPECT_EQ(find(sheet, "payment_preset_100"), nullptr);
    auto* chips = sheet->findChild<CurrencyChipGrid*>();
    ASSERT_NE(chips, nullptr);
    ASSERT_GE(chips->chips().size(), 2);
    // The layout is applied at once and pending events are run, since the chips' heights mean
    // nothing until the new step has been laid out.
    window->layout()->activate();
    drainEvents();
    EXPECT_TRUE(chips->chips().front()->isVisible());
    // A chip may be taller than its size hint but must not be squeezed below it.
    EXPECT_GE(chips->chips().front()->height(), chips->chips().front()->sizeHint().height());
    EXPECT_TRUE(chips->chips().front()->isChecked());
    click(chips->chips()[1]);
    EXPECT_TRUE(chips->chips()[1]->isChecked());
    EXPECT_FALSE(chips->chips().front()->isChecked());
    // The chip's label is the currency code itself, so the choice in the sheet's state can be
    // compared with the text.
    EXPECT_EQ(sheet->state().selectedCurrency(), chips->chips()[1]->text().toStdString());
    EXPECT_EQ(find<QPushButton>(sheet, "payment_submit_button")->text(), "Pay 99.00 ₽ for seat");

    // Escape dismisses the sheet without its reset.
    QTest::keyClick(window->findChild<ModalSheet*>(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    // The two endings stay distinct: Escape gives `dismissed`, while the done and close buttons
    // give `closed`.
    EXPECT_EQ(*outcome, PaymentSheetOutcome::dismissed);
}

// A sheet dismissed while its deposit is being sent: the failure that answers later stays with that
// payment. The store's error (the profile's error line, the debug report's) is its loads' alone, and
// its payment state is idle, the last payment having been dismissed.
TEST_F(PaymentSheetViewTest, ALateFailureOfADismissedSheetStaysWithItsPayment) {
    paymentgateway::InitDepositResponse refused;
    refused.set_success(false);
    refused.set_error_code("unsupported_network");
    // The gateway takes the request but keeps its answer until releaseOne(), which lets the test
    // place the dismissal between sending and failing.
    auto held = testing::holdAnswers<paymentgateway::InitFiatDepositRequest, paymentgateway::InitDepositResponse>(
        backend, kPaymentGateway, "InitFiatDeposit", {refused});
    // The account is loaded first and shown to be free of errors, so an error found in the store
    // at the end could only have come from the payment.
    runTask(store->refreshAccount());
    ASSERT_EQ(store->errorText().value(), std::nullopt);

    PaymentSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    click(find(sheet, "payment_method_card"));
    click(find<QPushButton>(sheet, "payment_submit_button"));
    ASSERT_EQ(stepOf(sheet), "loading");
    // Waits until the request has reached the gateway. Dismissing before that would test a payment
    // that was perhaps never sent.
    ASSERT_TRUE(held->waitForArrivals(1));
    EXPECT_EQ(store->flowState().value(), PaymentFlowState::submitting);
    // Shares ownership of the payment, so its state can still be read after the sheet that started
    // it is gone. shared_from_this() needs the flow to be owned by a shared pointer already.
    const std::shared_ptr<const PaymentFlow> payment = sheet->state().flow().shared_from_this();

    QTest::keyClick(window->findChild<ModalSheet*>(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, PaymentSheetOutcome::dismissed);
    EXPECT_EQ(store->flowState().value(), PaymentFlowState::idle);

    held->releaseOne();
    // The wait is on the payment's own state, so the store is examined only after the late failure
    // has been handled; checking sooner would prove nothing. The code "unsupported_network"
    // becomes the readable sentence expected next.
    ASSERT_TRUE(spinUntil([&] { return payment->flowState().value() == PaymentFlowState::error; }));
    EXPECT_EQ(payment->errorText().value(), "Choose another payment network.");
    EXPECT_EQ(store->errorText().value(), std::nullopt);
    EXPECT_EQ(store->flowState().value(), PaymentFlowState::idle);
}

TEST_F(PaymentSheetViewTest, NoticesStandInForMethodsTheStoreDoesNotOffer) {
    // The store is told of a single active method, the card, and loads this list before the sheet
    // opens.
    paymentgateway::ListPaymentMethodsResponse cardOnly;
    cardOnly.set_success(true);
    auto* card = cardOnly.add_methods();
    card->set_provider("card");
    card->set_kind("fiat");
    card->set_active(true);
    backend.enqueue<paymentgateway::ListPaymentMethodsResponse>(kPaymentGateway, "ListPaymentMethods", cardOnly);
    runTask(store->loadPaymentMethods());
    PaymentSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The default currencies stay after the methods' load; an empty list comes from the store's listener.
    sheet->state().onCryptoCurrenciesChanged({});
    drainEvents();
    // Both halves are checked for each missing method: its tile is gone and its notice is there.
    // The card's tile shows that the offered method is unaffected.
    EXPECT_EQ(find(sheet, "payment_method_crypto"), nullptr);
    EXPECT_NE(find(sheet, "payment_crypto_unavailable"), nullptr);
    EXPECT_EQ(find(sheet, "payment_method_telegram_stars"), nullptr);
    EXPECT_NE(find(sheet, "payment_telegram_stars_unavailable"), nullptr);
    EXPECT_NE(find(sheet, "payment_method_card"), nullptr);
}

TEST_F(PaymentSheetViewTest, StarsNeedALinkedTelegram) {
    int linking = 0;
    const struct {
        const char* name;
        bool linked;
        bool withLinkAction;
    } cases[] = {{"linked", true, true}, {"not linked", false, true}, {"not linked, no action", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentSheetRequest request;
        request.telegramLinked = c.linked;
        // In the last case the callback stays empty, which must leave the prompt visible but its
        // button disabled.
        if (c.withLinkAction) request.onLinkTelegram = [&linking] { ++linking; };
        PaymentSheet* sheet = open(request);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(find(sheet, "payment_method_telegram_stars") != nullptr, c.linked);
        auto* prompt = find<TelegramStarsLinkPrompt>(sheet, "payment_method_telegram_stars_locked");
        EXPECT_EQ(prompt != nullptr, !c.linked);
        if (prompt) {
            auto* button = find<QPushButton>(sheet, "telegram_stars_link_prompt_button");
            EXPECT_EQ(button->isEnabled(), c.withLinkAction);
            const int before = linking;
            click(button);
            // A disabled button ignores the click. The counter goes from 0 to 1 in the "not
            // linked" case and stays at 1 in the case without an action.
            EXPECT_EQ(linking, before + (c.withLinkAction ? 1 : 0));
        } else {
            click(find(sheet, "payment_method_telegram_stars"));
            EXPECT_EQ(find<QPushButton>(sheet, "payment_submit_button")->text(), "Continue with Telegram Stars");
            EXPECT_NE(find(sheet, "payment_telegram_stars_info"), nullptr);
        }
        // Each case ends its own sheet and drains the events, so the next one starts with nothing
        // still open.
        click(sheet->closeButton());
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, PaymentSheetOutcome::closed);
        drainEvents();
    }
}

TEST_F(PaymentSheetViewTest, ThePresetsShowTheChosenAmountAndTheButtonFollowsTheEntry) {
    PaymentSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    click(find(sheet, "payment_method_card"));
    // The field and the button are looked up once and used to the end of the loop, which relies on
    // the form updating them in place as the amount changes.
    auto* entry = find<QLineEdit>(sheet, "payment_amount_field");
    auto* submit = find<QPushButton>(sheet, "payment_submit_button");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->placeholderText(), "Enter amount");
    EXPECT_TRUE(find<QPushButton>(sheet, "payment_preset_500")->isChecked());
    click(find(sheet, "payment_preset_1000"));
    // Picking a preset writes its amount into the field, so typed and picked amounts share one
    // entry.
    EXPECT_EQ(entry->text(), "1000");
    EXPECT_TRUE(find<QPushButton>(sheet, "payment_preset_1000")->isChecked());
    EXPECT_FALSE(find<QPushButton>(sheet, "payment_preset_500")->isChecked());
    // Presets are matched by the text, not the value: "300" typed by hand marks its preset, while
    // "1000.00" marks none although the button offers the same 1000.00 ₽. Empty, non-numeric and
    // negative entries drop the amount from the label and disable the button.
    const struct {
        const char* typed;
        const char* chosen;  // the preset shown as chosen, or none
        const char* button;
        bool enabled;
    } cases[] = {
        {"1000.00", nullptr, "Top up 1000.00 ₽", true}, {"300", "300", "Top up 300.00 ₽", true},
        {"", nullptr, "Top up", false},                {"abc", nullptr, "Top up", false},
        {"-5", nullptr, "Top up", false},              {"2000", "2000", "Top up 2000.00 ₽", true},
    };
    for (const auto& c : cases) {
        entry->clear();
        // QLineEdit::clear() doesn't emit textEdited, so the state is emptied directly as well.
        // The case with an empty string depends on this, as it types no keys at all.
        sheet->state().setAmountEntry("");
        QTest::keyClicks(entry, c.typed);
        for (int amount : {100, 300, 500, 1000, 2000}) {
            const auto name = "payment_preset_" + std::to_string(amount);
            // The null check comes first, so a case without a chosen preset expects all five
            // buttons unchecked; otherwise the strings are compared by content.
            EXPECT_EQ(find<QPushButton>(sheet, name.c_str())->isChecked(), c.chosen && std::to_string(amount) == c.chosen)
                << c.typed << " " << amount;
        }
        EXPECT_EQ(submit->text(), c.button) << c.typed;
        EXPECT_EQ(submit->isEnabled(), c.enabled) << c.typed;
    }
    click(find(sheet, "payment_back_button"));
    EXPECT_EQ(stepOf(sheet), "method");
}

TEST_F(PaymentSheetViewTest, ATrafficPackagePaysItsOwnPrice) {
    PaymentSheetRequest request;
    request.trafficPackage = samplePackage();
    PaymentSheet* sheet = open(request);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleText(), "50 GB");
    click(find(sheet, "payment_method_card"));
    // The package's price replaces the entry field and the presets, as the seat's fixed amount
    // does.
    EXPECT_EQ(find<QLabel>(sheet, "payment_fixed_amount")->text(), "150.00 ₽");
    EXPECT_EQ(find(sheet, "payment_preset_500"), nullptr);
    EXPECT_EQ(find<QPushButton>(sheet, "payment_submit_button")->text(), "Pay 150.00 ₽");
    click(find(sheet, "payment_submit_button"));
    ASSERT_TRUE(spinUntil([&] { return stepOf(sheet) == "success"; }));
    EXPECT_EQ(find<QLabel>(sheet, "payment_result_title")->text(), "Traffic package payment created");
    // Exactly one deposit is sent. The amount travels as plain 150 though the sheet shows 150.00
    // ₽, and the package's id goes with it.
    EXPECT_EQ(paymentCalls(), (std::vector<std::string>{"InitDeposit 150 fiat purpose=traffic_package package=pkg-50"}));
}

TEST_F(PaymentSheetViewTest, CardsAndChipsStackWhenNarrow) {
    QWidget host;
    // Provided before of(&host) is called below, which looks the texts up through this widget.
    AppLocalizations::provide(&host, AppLanguage::en);
    host.resize(700, 900);
    host.show();
    const AppLocalizations& texts = AppLocalizations::of(&host);
    // The switch lies at 430, which already counts as wide. The order goes from narrow to wide,
    // back and again to wide, so the same cards must change in both directions.
    const struct {
        int width;
        bool sideBySide;
    } widths[] = {{429, false}, {430, true}, {300, false}, {600, true}};
    int opened = 0;
    // The cards live on the stack with the host as parent. Being declared after it, they are
    // destroyed first and leave its list of children, so the host doesn't try to delete them.
    TelegramTopUpCard topUp(true, [&opened] { ++opened; }, {}, texts, &host);
    TelegramStarsLinkPrompt prompt({}, texts, &host);
    topUp.show();
    prompt.show();
    for (const auto& w : widths) {
        // The casts give both cards the same pointer type, which the braced list needs.
        for (SideBySideCard* card : {static_cast<SideBySideCard*>(&topUp), static_cast<SideBySideCard*>(&prompt)}) {
            // The height is asked for the new width before resizing, and the layout is then
            // applied at once so the button can be measured without running events.
            card->resize(w.width, card->heightForWidth(w.width));
            card->layout()->activate();
            EXPECT_EQ(card->isSideBySide(), w.sideBySide) << card->objectName().toStdString() << " at " << w.width;
        }
        // Beside the text the button keeps a width of 170; stacked, it fills the card less 24,
        // which is 405 at 429 and 276 at 300.
        EXPECT_EQ(topUp.button()->width(), w.sideBySide ? 170 : topUp.width() - 24) << w.width;
    }
    EXPECT_EQ(topUp.button()->objectName(), "payment_ios_telegram_topup_button");
    EXPECT_EQ(topUp.button()->text(), "Open Telegram top-up");
    click(topUp.button());
    EXPECT_EQ(opened, 1);
    // Without a linked account the same card offers linking instead, and with no callback given
    // its button is disabled.
    TelegramTopUpCard notLinked(false, {}, {}, texts, &host);
    EXPECT_EQ(notLinked.button()->objectName(), "payment_ios_telegram_link_button");
    EXPECT_EQ(notLinked.button()->text(), "Link Telegram");
    EXPECT_FALSE(notLinked.button()->isEnabled());

    CurrencyChipGrid grid(&host);
    grid.setChips({"USDT", "BTC", "ETH"}, "BTC", {});
    grid.show();
    const struct {
        int width;
        int columns;
    } grids[] = {{219, 1}, {220, 2}};
    for (const auto& g : grids) {
        // As with the cards, the height follows from the width; the column count and chip widths
        // are then read directly.
        grid.resize(g.width, grid.heightForWidth(g.width));
        EXPECT_EQ(grid.columns(), g.columns) << g.width;
        const int chipWidth = grid.chips().front()->width();
        // At 220 there are two columns of 220 / 2 - 4 = 106, leaving 8 between them; at 219 a
        // single chip takes the full 219.
        EXPECT_EQ(chipWidth, g.columns == 2 ? g.width / 2 - 4 : g.width) << g.width;
    }
}

}  // namespace
}  // namespace zelvo
