// The payment sheet's state against a payments store on the demo gateway over TLS: the initial
// amount, which gateway call each submission makes, the steps that follow the store's flow, the
// payment from the balance and "Try again" after it, the reset on close and at set-up, the Telegram
// Stars invoice opened once per link, and the Telegram top-up.
#include <gtest/gtest.h>

#include "app/api/errors/payment_errors.h"
#include "app/billing/payment_sheet/payment_sheet_state.h"
#include "app/billing/money/money.h"
#include "app/billing/payment_sheet/payment_sheet_texts.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/spawn.h"
#include "engine/core/logger.h"
#include "engine/ui/pending_result.h"
#include "tests/app/billing/payment_sheet/payment_sheet_fixture.h"
#include "tests/app/billing/support/held_answers.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kPaymentGateway;
using testing::runTask;
using testing::samplePackage;
using testing::samplePlan;
using testing::drainEvents;
using testing::spinUntil;

// Works on the sheet's state alone, without widgets. Flow changes come either from real calls to
// the demo gateway or from a test calling the state's handlers directly.
class PaymentSheetStateTest : public testing::PaymentSheetFixture {
protected:
    // Each state gets its own copy of the request and is set up as when a sheet opens. `closes`
    // counts how often a state asked for its sheet to be closed.
    std::unique_ptr<PaymentSheetState> sheet(PaymentSheetRequest request = {}) {
        auto state = std::make_unique<PaymentSheetState>(dependencies(), std::move(request), [this] { ++closes; });
        state->setUp();
        return state;
    }
    // Submits and waits until the store's flow has settled.
    void submit(PaymentSheetState& state) {
        // Waits for the gateway's answer. A test that holds the answer back has to call the
        // state's `submit` itself, or it would wait here for good.
        runTask(state.submit());
        drainEvents();
    }
    // The amount the gateway was asked for by the deposit the sheet's link belongs to.
    std::string amountOfShownDeposit(const PaymentSheetState& state) const {
        const std::string id = state.flow().depositId().value().value_or("");
        for (const auto& deposit : store->deposits().value())
            if (!id.empty() && deposit.depositId == id && deposit.paymentUrl == state.paymentUrl())
                return deposit.amountRequestedRub;
        return "<none>";
    }
    int closes = 0;
};

// The answer to an earlier sheet's payment. Its own id and link make it recognisable should it
// turn up in another sheet.
paymentgateway::InitDepositResponse oldPlanDeposit() {
    paymentgateway::InitDepositResponse created;
    created.set_success(true);
    created.set_deposit_id("dep-old");
    created.set_payment_url("https://pay.zelvo.test/checkout/old-plan");
    return created;
}

// A request with a fixed amount and without the card method, which two rules depend on: the amount
// counts as fixed, and "Try again" must not lead to a card form.
PaymentSheetRequest seatRequest() {
    PaymentSheetRequest request;
    request.purpose = kExtraDeviceSeatPurpose;
    request.fixedAmount = "99";
    request.showCardMethod = false;
    return request;
}

TEST_F(PaymentSheetStateTest, TheAmountStartsFromWhatIsPaid) {
    PaymentSheetRequest topUp, freePlan, plan, package, seat = seatRequest(), blankFixed;
    // A price of 0 does not become "0.00": the sheet falls back to the 500 of a plain top-up.
    freePlan.plan = samplePlan(0);
    plan.plan = samplePlan(350);
    package.trafficPackage = samplePackage();
    package.fixedAmount = "99";  // the package's price wins
    // An empty fixed amount counts as none: the sheet starts from 500 and the amount is not fixed.
    blankFixed.fixedAmount = "";
    const struct {
        const char* name;
        PaymentSheetRequest request;
        const char* amount;
        // A plan's price is only a starting value (false), while a package's price and a seat's
        // amount are fixed.
        bool fixed;
    } cases[] = {
        {"top-up", topUp, "500", false},        {"free plan", freePlan, "500", false}, {"plan", plan, "350.00", false},
        {"package", package, "150.00", true},   {"seat", seat, "99.00", true},         {"blank fixed", blankFixed, "500", false},
    };
    for (const auto& c : cases) {
        auto state = sheet(c.request);
        EXPECT_EQ(state->amountEntry(), c.amount) << c.name;
        EXPECT_EQ(state->hasFixedAmount(), c.fixed) << c.name;
        EXPECT_EQ(state->step(), PaymentStep::method) << c.name;
        // Card is the initial method also for the seat, whose request does not offer it.
        EXPECT_EQ(state->method(), kMethodCard) << c.name;
    }
}

// The first row that applies decides the call; the steps follow the store's flow to the result.
TEST_F(PaymentSheetStateTest, EachSubmissionMakesTheCallOfItsCase) {
    PaymentSheetRequest topUp, plan, package, seat = seatRequest();
    plan.plan = samplePlan(350);
    package.trafficPackage = samplePackage();
    const struct {
        const char* name;
        PaymentSheetRequest request;
        const char* method;
        // What is typed before submitting. A package ignores it: with "1" the gateway is still
        // asked for 150. "1,5" shows that a comma is taken as the decimal sign and sent as "1.50".
        const char* amount;
        std::vector<std::string> calls;
    } cases[] = {
        {"package by card", package, kMethodCard, "1", {"InitDeposit 150 fiat purpose=traffic_package package=pkg-50"}},
        {"package by crypto", package, kMethodCrypto, "1",
         {"InitDeposit 150 crypto:BTC purpose=traffic_package package=pkg-50"}},
        {"plan by Stars", plan, kMethodTelegramStars, "350.00", {"InitDeposit 350.00 stars plan=zelvo5g-30"}},
        {"plan by crypto", plan, kMethodCrypto, "350", {"InitDeposit 350.00 crypto:BTC plan=zelvo5g-30"}},
        {"top-up by Stars", topUp, kMethodTelegramStars, "200", {"InitDeposit 200.00 stars"}},
        {"seat by crypto", seat, kMethodCrypto, "99", {"InitDeposit 99.00 crypto:BTC purpose=extra_device_seat"}},
        {"top-up by crypto", topUp, kMethodCrypto, "300", {"InitCryptoDeposit 300.00 BTC"}},
        {"seat by card", seat, kMethodCard, "99", {"InitDeposit 99.00 fiat purpose=extra_device_seat"}},
        {"top-up by card", topUp, kMethodCard, "1,5", {"InitFiatDeposit 1.50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one gateway, so the calls of the previous case are dropped before this
        // one is counted.
        backend.server().clearCalls();
        auto state = sheet(c.request);
        state->chooseMethod(c.method);
        state->setAmountEntry(c.amount);
        submit(*state);
        EXPECT_EQ(paymentCalls(), c.calls);
        EXPECT_EQ(state->step(), PaymentStep::success);
        // Success here means that the deposit and its link exist, not that the money has arrived;
        // `paymentCreated` marks the difference.
        EXPECT_TRUE(state->paymentCreated());
        EXPECT_EQ(state->amountEntry(), normalizeMoneyAmount(c.amount));  // written back with two decimals
        EXPECT_EQ(state->paymentUrl().rfind(testing::kCheckout, 0), 0u);
        state->close();
    }
}

TEST_F(PaymentSheetStateTest, NoCallWithoutAPositiveAmountOrWithoutCurrencies) {
    auto state = sheet();
    // "0.001" is less than the smallest amount with two decimals and so not positive, and "1 000"
    // is refused because of its space.
    for (const char* entry : {"", "  ", "0", "0.001", "abc", "-5", "1 000"}) {
        state->setAmountEntry(entry);
        EXPECT_FALSE(state->hasValidAmount()) << entry;
        submit(*state);
        // A refused entry stays as typed; only a valid one is rewritten with two decimals.
        EXPECT_EQ(state->amountEntry(), entry);
    }
    // The store offers no currency: a crypto top-up does nothing, a plan is paid with "BTC".
    state->onCryptoCurrenciesChanged({});
    state->chooseMethod(kMethodCrypto);
    state->setAmountEntry("100");
    submit(*state);
    // Covers the loop above as well: none of the refused entries reached the gateway.
    EXPECT_TRUE(paymentCalls().empty());
    EXPECT_EQ(state->step(), PaymentStep::form);

    PaymentSheetRequest plan;
    plan.plan = samplePlan(350);
    auto planSheet = sheet(plan);
    planSheet->onCryptoCurrenciesChanged({});
    planSheet->chooseMethod(kMethodCrypto);
    submit(*planSheet);
    // The plan goes out although the currency list is empty, with "BTC" as the network.
    EXPECT_EQ(paymentCalls(), (std::vector<std::string>{"InitDeposit 350.00 crypto:BTC plan=zelvo5g-30"}));
}

TEST_F(PaymentSheetStateTest, AnAmountTooLargeToPayGetsTheFormsErrorAndNoCall) {
    auto state = sheet();
    state->chooseMethod(kMethodCard);
    // Sixteen digits make a well-formed positive number, so it passes the check that stops the
    // entries of the previous test, and fails only as too large to pay.
    state->setAmountEntry("1234567890123456");
    submit(*state);
    EXPECT_TRUE(paymentCalls().empty());
    EXPECT_EQ(state->step(), PaymentStep::error);
    EXPECT_EQ(state->errorText(), "Enter a valid payment amount.");
    // Already normalised with two decimals, unlike an entry that is refused before the submission
    // starts.
    EXPECT_EQ(state->amountEntry(), "1234567890123456.00");
    state->retry();
    EXPECT_EQ(state->step(), PaymentStep::form);
}

TEST_F(PaymentSheetStateTest, TheChosenCurrencyFollowsTheStoresList) {
    auto state = sheet();
    EXPECT_EQ(state->currencies(), store->cryptoCurrencies().value());
    EXPECT_EQ(state->selectedCurrency(), state->currencies().front());
    // "ETH" is not the first of the list, so the steps can tell a kept choice from a reset one.
    state->chooseCurrency("ETH");
    const struct {
        std::vector<std::string> list;
        const char* chosen;
    } steps[] = {{{"BTC", "ETH"}, "ETH"}, {{"XMR", "BTC"}, "XMR"}, {{}, "BTC"}, {{"TON"}, "TON"}};
    for (const auto& s : steps) {
        state->onCryptoCurrenciesChanged(s.list);
        EXPECT_EQ(state->selectedCurrency(), s.chosen);
        EXPECT_EQ(state->currencies(), s.list);
    }
}

TEST_F(PaymentSheetStateTest, TheStepsFollowTheStoresFlow) {
    auto state = sheet();
    int redraws = 0;
    // Set before the method is chosen, so that choice is the first redraw counted.
    state->setOnChanged([&] { ++redraws; });
    state->chooseMethod(kMethodCard);
    // Awaiting payment and success share one step and differ in `created`. The idle row checks
    // that going idle keeps the step reached before it.
    const struct {
        PaymentFlowState flow;
        PaymentStep step;
        bool created;
    } rows[] = {
        {PaymentFlowState::submitting, PaymentStep::loading, false},
        {PaymentFlowState::awaitingPayment, PaymentStep::success, true},
        {PaymentFlowState::idle, PaymentStep::success, true},  // no change
        {PaymentFlowState::success, PaymentStep::success, false},
        {PaymentFlowState::error, PaymentStep::error, false},
    };
    for (const auto& row : rows) {
        state->onFlowStateChanged(row.flow);
        EXPECT_EQ(state->step(), row.step) << int(row.flow);
        EXPECT_EQ(state->paymentCreated(), row.created) << int(row.flow);
    }
    EXPECT_EQ(redraws, 5);  // the method's choice and four rows; idle draws nothing
    // The store has no text: the step shows the fallback.
    EXPECT_EQ(state->errorText(), "");
    EXPECT_EQ(payment_texts::errorMessage(*state, lookupAppLocalizations(AppLanguage::en)).toStdString(),
              "Could not process the payment. Try again.");
    // The sheet's Chinese wording, not the one of the call error texts.
    EXPECT_EQ(payment_texts::errorMessage(*state, lookupAppLocalizations(AppLanguage::zh)).toStdString(),
              "无法处理付款。请重试。");
    state->retry();
    EXPECT_EQ(state->step(), PaymentStep::form);

    // After dispose the store's changes reach it no more.
    state->dispose();
    state->onFlowStateChanged(PaymentFlowState::submitting);
    EXPECT_EQ(state->step(), PaymentStep::form);
}

TEST_F(PaymentSheetStateTest, AFailedDepositShowsItsPaymentsText) {
    paymentgateway::InitDepositResponse refused;
    // The call itself succeeds and the refusal is in its message, a different path from a failed
    // connection.
    refused.set_success(false);
    refused.set_error_code("unknown_code_here");
    refused.set_message("Card limit reached");
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitFiatDeposit", refused);
    auto state = sheet();
    state->chooseMethod(kMethodCard);
    submit(*state);
    EXPECT_EQ(state->step(), PaymentStep::error);
    // Compared with the flow's own text rather than with the gateway's message, as the wording is
    // chosen by the payments code. The next line rules out that both are merely empty.
    EXPECT_EQ(state->errorText(), state->flow().errorText().value().value_or("<none>"));
    EXPECT_FALSE(state->errorText().empty());
    state->retry();
    EXPECT_EQ(state->step(), PaymentStep::form);
}

TEST_F(PaymentSheetStateTest, PaymentFromTheBalanceAndTryAgainAfterItsFailure) {
    // The action's three outcomes: true is success, false goes back to the methods without an
    // error, and a thrown payment error shows its own message.
    const struct {
        const char* name;
        std::function<QCoro::Task<bool>()> action;
        PaymentStep step;
        const char* error;
    } cases[] = {
        {"paid", []() -> QCoro::Task<bool> { co_return true; }, PaymentStep::success, ""},
        {"not paid", []() -> QCoro::Task<bool> { co_return false; }, PaymentStep::method, ""},
        {"failed", []() -> QCoro::Task<bool> {
             // The `co_return` after the throw is what makes this lambda a coroutine. Without it
             // the error would leave the call itself instead of arriving through the awaited task.
             throw PaymentError("Not enough money on the balance", "insufficient_funds");
             co_return false;
         },
         PaymentStep::error, "Not enough money on the balance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentSheetRequest seat = seatRequest();
        seat.onPayFromBalance = c.action;
        auto state = sheet(seat);
        EXPECT_TRUE(state->canPayFromBalance());
        runTask(state->payFromBalance());
        EXPECT_EQ(state->method(), kMethodBalance);
        EXPECT_EQ(state->amountEntry(), "99.00");
        EXPECT_EQ(state->step(), c.step);
        EXPECT_EQ(state->errorText(), c.error);
        EXPECT_FALSE(state->paymentCreated());
        if (c.step != PaymentStep::error) continue;
        // The form would pay by bank card on a sheet that offers no card: back to the methods.
        state->retry();
        EXPECT_EQ(state->step(), PaymentStep::method);
    }
    // Paying from the balance goes through the request's action alone; no deposit is created at
    // the gateway.
    EXPECT_TRUE(paymentCalls().empty());

    // A plan is paid through the plan's action, with the plan.
    std::vector<std::string> paid;
    PaymentSheetRequest plan;
    plan.plan = samplePlan(350);
    // For a plan this action is used instead of `onPayFromBalance`, and it receives the plan, so
    // the caller knows what to activate.
    plan.onPayPlanFromBalance = [&paid](SubscriptionPlan p) -> QCoro::Task<bool> {
        paid.push_back(p.id);
        co_return true;
    };
    auto planSheet = sheet(plan);
    runTask(planSheet->payFromBalance());
    EXPECT_EQ(paid, (std::vector<std::string>{"zelvo5g-30"}));
    EXPECT_EQ(planSheet->step(), PaymentStep::success);

    // Without an action the tile does nothing.
    PaymentSheetRequest planWithoutAction;
    planWithoutAction.plan = samplePlan(350);
    auto inert = sheet(planWithoutAction);
    EXPECT_FALSE(inert->canPayFromBalance());
    runTask(inert->payFromBalance());
    EXPECT_EQ(inert->step(), PaymentStep::method);
}

TEST_F(PaymentSheetStateTest, AnAnswerAfterTheSheetClosedChangesNothing) {
    PendingResult<bool> answer;
    PaymentSheetRequest seat = seatRequest();
    // The copies of a pending result share one answer, so completing the test's copy wakes the one
    // waiting here. The local copy lives in the coroutine's frame, while the captures belong to
    // the lambda, which may be gone by then.
    seat.onPayFromBalance = [answer]() -> QCoro::Task<bool> {
        auto waiting = answer;
        const auto value = co_await waiting;
        co_return value.value_or(false);
    };
    auto state = sheet(seat);
    // Spawned rather than run to its end, because the answer comes only after the sheet has been
    // disposed of.
    spawn(state->payFromBalance(), "test.payFromBalance");
    EXPECT_EQ(state->step(), PaymentStep::loading);
    state->dispose();
    answer.complete(true);
    drainEvents();
    // The answer was true and would have led to success; a disposed state keeps the step it had.
    EXPECT_EQ(state->step(), PaymentStep::loading);

    // Also when the state itself is gone.
    PendingResult<bool> late;
    seat.onPayFromBalance = [late]() -> QCoro::Task<bool> {
        auto waiting = late;
        const auto value = co_await waiting;
        co_return value.value_or(false);
    };
    auto gone = sheet(seat);
    spawn(gone->payFromBalance(), "test.payFromBalance");
    // Destroys the state while its payment is suspended. Nothing is left to compare afterwards:
    // the check is that resuming does not touch the destroyed object.
    gone.reset();
    late.complete(true);
    drainEvents();
}

TEST_F(PaymentSheetStateTest, ClosingResetsTheFormAndItsFlow) {
    auto state = sheet();
    state->chooseMethod(kMethodCrypto);
    state->chooseCurrency("ETH");
    state->setAmountEntry("700");
    submit(*state);
    ASSERT_EQ(state->flow().flowState().value(), PaymentFlowState::awaitingPayment);
    // The crypto deposit brings a QR code, so the reset below has something to clear.
    ASSERT_TRUE(state->flow().qrCode().value().has_value());
    state->close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(state->flow().flowState().value(), PaymentFlowState::idle);
    // Checked on the payments store as well as on the sheet's own flow: both have to be idle.
    EXPECT_EQ(store->flowState().value(), PaymentFlowState::idle);
    EXPECT_FALSE(state->flow().paymentUrl().value().has_value());
    EXPECT_FALSE(state->flow().qrCode().value().has_value());
    EXPECT_EQ(state->step(), PaymentStep::method);
    EXPECT_EQ(state->method(), kMethodCard);
    EXPECT_EQ(state->amountEntry(), "500");
    // "ETH" had been chosen, so the choice of currency is reset along with the amount and the
    // method.
    EXPECT_EQ(state->selectedCurrency(), state->currencies().front());
}

// Each sheet has its own payment: a dismissed sheet's answer, still to come, never lands in the next
// sheet, and the next sheet's own payment goes out rather than joining the old one.
TEST_F(PaymentSheetStateTest, ADismissedSheetsLateAnswerStaysOutOfTheNextSheet) {
    // Only `InitDeposit`, the plan's call, is held back. The next sheet's top-up uses
    // `InitFiatDeposit` and is answered normally.
    auto held = testing::holdAnswers<paymentgateway::InitDepositRequest, paymentgateway::InitDepositResponse>(
        backend, kPaymentGateway, "InitDeposit",
        {oldPlanDeposit()});
    PaymentSheetRequest plan;
    plan.plan = samplePlan(700);
    auto first = sheet(plan);
    first->chooseMethod(kMethodCard);
    // The task is kept rather than awaited, since its answer is held. It is run to its end later,
    // when its sheet no longer exists.
    auto paying = first->submit();
    ASSERT_TRUE(held->waitForArrivals(1));
    ASSERT_EQ(first->step(), PaymentStep::loading);
    first->dispose();  // a click beside the sheet: no close, no reset
    first.reset();

    // A fresh top-up sheet on its method list, then its own top-up of 300.
    auto next = sheet();
    // Released while the new sheet is still on its methods, where a stray answer would show as a
    // changed step or a link.
    held->releaseOne();
    runTask(std::move(paying));
    drainEvents();
    EXPECT_EQ(next->step(), PaymentStep::method);
    EXPECT_FALSE(next->showsPaymentCreated());
    EXPECT_EQ(next->paymentUrl(), "");

    next->chooseMethod(kMethodCard);
    next->choosePreset(300);
    submit(*next);
    // The plan's call was made first but stands second, because the list is grouped by call.
    EXPECT_EQ(paymentCalls(), (std::vector<std::string>{"InitFiatDeposit 300.00", "InitDeposit 700.00 fiat plan=zelvo5g-30"}));
    EXPECT_EQ(next->step(), PaymentStep::success);
    EXPECT_EQ(amountOfShownDeposit(*next), "300.00");
}

// The same again, with the old answer arriving while the next sheet's own payment is shown.
TEST_F(PaymentSheetStateTest, AnOldAnswerAfterTheNextSheetPaidLeavesItsLink) {
    auto held = testing::holdAnswers<paymentgateway::InitDepositRequest, paymentgateway::InitDepositResponse>(
        backend, kPaymentGateway, "InitDeposit",
        {oldPlanDeposit()});
    PaymentSheetRequest plan;
    plan.plan = samplePlan(700);
    auto first = sheet(plan);
    first->chooseMethod(kMethodCard);
    auto paying = first->submit();
    ASSERT_TRUE(held->waitForArrivals(1));
    first->dispose();
    first.reset();

    auto next = sheet();
    next->chooseMethod(kMethodCard);
    next->choosePreset(300);
    submit(*next);
    // The new sheet's own link is remembered first, so the late answer can be seen to leave it
    // alone.
    const std::string own = next->paymentUrl();
    ASSERT_EQ(amountOfShownDeposit(*next), "300.00");
    held->releaseOne();
    runTask(std::move(paying));
    drainEvents();
    EXPECT_EQ(next->step(), PaymentStep::success);
    EXPECT_EQ(next->paymentUrl(), own);
}

// A seat sheet and a top-up opened over it: paying the top-up leaves the seat sheet where it was.
TEST_F(PaymentSheetStateTest, TwoOpenSheetsEachFollowTheirOwnPayment) {
    auto seat = sheet(seatRequest());
    // Choosing a method moves the seat sheet to its form, the step it has to keep while the top-up
    // is paid.
    seat->chooseMethod(kMethodCrypto);
    auto topUp = sheet();
    topUp->chooseMethod(kMethodCard);
    topUp->choosePreset(1000);
    submit(*topUp);
    EXPECT_EQ(topUp->step(), PaymentStep::success);
    EXPECT_TRUE(topUp->showsPaymentCreated());
    EXPECT_EQ(seat->step(), PaymentStep::form);
    EXPECT_FALSE(seat->showsPaymentCreated());
    EXPECT_EQ(seat->paymentUrl(), "");
    EXPECT_EQ(payment_texts::resultTitle(*topUp, lookupAppLocalizations(AppLanguage::en)).toStdString(), "Payment created");

    // Closing the top-up does not reset the seat sheet's payment either.
    submit(*seat);
    const std::string seatLink = seat->paymentUrl();
    ASSERT_FALSE(seatLink.empty());
    topUp->close();
    EXPECT_EQ(seat->step(), PaymentStep::success);
    EXPECT_EQ(seat->paymentUrl(), seatLink);
    EXPECT_EQ(payment_texts::resultTitle(*seat, lookupAppLocalizations(AppLanguage::en)).toStdString(),
              "Device seat payment created");
}

TEST_F(PaymentSheetStateTest, AStarsInvoiceOpensOnceAfterTheNextFramePerLink) {
    std::vector<std::string> logged;
    // The sink writes into a local vector, so it has to be removed before the test ends.
    const int sink = Log::addSink([&logged](const LogRecord& record) { logged.push_back(record.message); });
    // Queues the next `InitDeposit` answer with a given invoice link, so it has to be called
    // before the submission that should receive it.
    const auto answerWith = [this](const char* url) {
        paymentgateway::InitDepositResponse created;
        created.set_success(true);
        created.set_deposit_id("dep-stars");
        created.set_payment_url(url);
        backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitDeposit", created);
    };
    auto state = sheet();
    state->chooseMethod(kMethodTelegramStars);
    answerWith("https://t.me/$first");
    submit(*state);
    EXPECT_TRUE(opener->opened.empty());  // not before the frame
    drawFrame();
    // The web link is turned into the messenger's own invoice link: "$first" becomes the slug
    // "first".
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"external tg://invoice?slug=first"}));
    EXPECT_EQ(state->lastOpenedInvoiceUrl(), "https://t.me/$first");
    // The same link again: not opened again.
    state->onFlowStateChanged(PaymentFlowState::awaitingPayment);
    drawFrame();
    EXPECT_EQ(opener->opened.size(), 1u);

    // A link that cannot be opened is logged without itself, forgotten, and opened on the next notice.
    opener->fail = {LinkOpenMode::externalApplication};
    answerWith("https://t.me/$second");
    submit(*state);
    drawFrame();
    EXPECT_EQ(opener->opened.back(), "external tg://invoice?slug=second");
    // Forgetting the failed link is what lets the next notice try it again; otherwise it would
    // count as already opened.
    EXPECT_FALSE(state->lastOpenedInvoiceUrl().has_value());
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().rfind("⚠️ Could not open payment link: ", 0), 0u);
    // An invoice link must not reach the log, so each line is searched for the second link's
    // distinctive part.
    for (const auto& line : logged) EXPECT_EQ(line.find("second"), std::string::npos) << line;
    opener->fail.clear();
    state->onFlowStateChanged(PaymentFlowState::awaitingPayment);
    drawFrame();
    EXPECT_EQ(opener->opened.back(), "external tg://invoice?slug=second");
    EXPECT_EQ(state->lastOpenedInvoiceUrl(), "https://t.me/$second");

    // A card payment opens nothing by itself; a sheet that closed before the frame neither.
    state->dispose();
    // Taken after the first state is disposed of, so that it cannot add to the count.
    const auto before = opener->opened.size();
    auto card = sheet();
    card->chooseMethod(kMethodCard);
    submit(*card);
    drawFrame();
    card->dispose();
    auto closing = sheet();
    closing->chooseMethod(kMethodTelegramStars);
    answerWith("https://t.me/$third");
    submit(*closing);
    // Disposed of between the answer and the frame: the callback is already queued and must do
    // nothing when it runs.
    closing->dispose();
    drawFrame();
    EXPECT_EQ(opener->opened.size(), before);
    Log::removeSink(sink);
}

TEST_F(PaymentSheetStateTest, TheTelegramTopUpOpensTheBotOrStartsLinking) {
    int linking = 0;
    PaymentSheetRequest request;
    request.onLinkTelegram = [&linking] { ++linking; };
    auto notLinked = sheet(request);
    runTask(notLinked->openTelegramTopUp());
    // Without a linked account the bot is not opened; the request's linking action runs instead.
    EXPECT_EQ(linking, 1);
    EXPECT_TRUE(opener->opened.empty());

    // Changes only the local request; the first state keeps its own copy, still without a linked
    // account.
    request.telegramLinked = true;
    auto linked = sheet(request);
    runTask(linked->openTelegramTopUp());
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"external tg://resolve?domain=zelvo_topup_bot&start=balance_topup"}));
    EXPECT_EQ(linking, 1);

    // The messenger is missing: the bot's web link opens instead; a failing opener is only logged.
    opener->opened.clear();
    // The opener now accepts web links only, as on a device without the messenger, so the first
    // attempt fails and the bot's web link follows.
    opener->externalSchemes = {"https"};
    runTask(linked->openTelegramTopUp());
    EXPECT_EQ(opener->opened.back(), "external https://t.me/zelvo_topup_bot?start=balance_topup");
    // Now the web link fails too, and the task has to end normally because nobody above it would
    // handle an error.
    opener->fail = {LinkOpenMode::externalApplication};
    EXPECT_NO_THROW(runTask(linked->openTelegramTopUp()));
}

TEST_F(PaymentSheetStateTest, TelegramStarsAreAvailableWhenAnActiveMethodNamesThem) {
    // Builds an active method, so the table below tests the naming alone.
    const auto method = [](const char* provider, const char* kind, const char* name, std::vector<std::string> currencies,
                           std::vector<std::string> channels) {
        return PaymentMethod{provider, kind, name, std::move(currencies), std::move(channels), true};
    };
    // Each true row names Stars in a different field: provider, display name, currency "XTR" and
    // channel. The last row shows that "telegram" alone is not enough.
    const struct {
        PaymentMethod method;
        bool stars;
    } cases[] = {
        {method("telegram_stars", "", "", {}, {}), true},   {method("tg", "digital", "Telegram Stars", {}, {}), true},
        {method("tg", "", "", {"XTR"}, {}), true},          {method("x", "", "", {}, {"STARS"}), true},
        {method("card", "fiat", "Bank card", {"RUB"}, {}), false},
        {method("telegram", "", "Telegram", {}, {"wallet"}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesTelegramStars(c.method), c.stars) << c.method.provider << c.method.displayName;

    auto state = sheet();
    EXPECT_TRUE(state->isTelegramStarsAvailable());  // the demo gateway offers them
    // The provider matches but the method is not active, so after the reload Stars must no longer
    // be on offer.
    paymentgateway::ListPaymentMethodsResponse inactive;
    inactive.set_success(true);
    auto* stars = inactive.add_methods();
    stars->set_provider("telegram_stars");
    stars->set_active(false);
    backend.enqueue<paymentgateway::ListPaymentMethodsResponse>(kPaymentGateway, "ListPaymentMethods", inactive);
    int redraws = 0;
    state->setOnChanged([&] { ++redraws; });
    runTask(store->loadPaymentMethods());
    EXPECT_FALSE(state->isTelegramStarsAvailable());
    // At least one redraw, as the number of notices a reload gives is not part of the rule.
    EXPECT_GE(redraws, 1);
}

}  // namespace
}  // namespace zelvo
