// The payments store against the fake payment gateway over TLS: loads that a reset overtakes change
// nothing, a gateway that cannot be reached leaves the defaults, the payment flow through its states
// and reloads, one payment at a time, and promo codes.
#include <gtest/gtest.h>

#include <QTcpServer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/api/errors/payment_errors.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/billing/payments/payments_store.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/billing/support/held_answers.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeGrpcCall;
using testing::FakeReply;
using testing::kPaymentGateway;
using testing::runTask;
using testing::spinUntil;

// Drives a PaymentsStore and the flows it hands out through a PaymentGatewayApi, with the fake
// backend as the server. The fixture builds client, gateway, store and one flow in that order. A
// test then scripts standing handlers, one-off queued answers or held answers, runs a task, and
// checks both the observable fields and the requests the backend recorded. The tests about order
// rest on held answers: wait until a call has arrived, let something else happen, then release its
// answer. Answers must be scripted before the task is created, since a task starts running when it
// is called, not when runTask waits for it.
const std::string kFallback = "Could not process the payment. Try again.";

paymentgateway::GetMyAccountResponse accountAnswer(const std::string& balance) {
    paymentgateway::GetMyAccountResponse answer;
    answer.set_success(true);
    answer.set_user_id("user-1");
    answer.set_account_id("acc-1");
    answer.set_balance(balance);
    return answer;
}

// Carries exactly one deposit, so a size of 1 means the list was loaded and 0 means it was reset
// or the load failed.
paymentgateway::ListMyDepositsResponse depositsAnswer() {
    paymentgateway::ListMyDepositsResponse answer;
    answer.set_success(true);
    auto* deposit = answer.add_deposits();
    deposit->set_deposit_id("dep-1");
    deposit->set_amount_requested_rub("500.00");
    deposit->set_created_at_unix(1'700'000'000);
    return answer;
}

paymentgateway::ListMyAccountTransactionsResponse transactionsAnswer() {
    paymentgateway::ListMyAccountTransactionsResponse answer;
    answer.set_success(true);
    auto* tx = answer.add_transactions();
    tx->set_id("tx-1");
    tx->set_kind("deposit");
    tx->set_amount_rub("500.00");
    return answer;
}

paymentgateway::PaymentGetCardBindingStatusResponse cardAnswer() {
    paymentgateway::PaymentGetCardBindingStatusResponse answer;
    answer.set_success(true);
    answer.set_card_bound(true);
    answer.set_masked_details("**** 4242");
    return answer;
}

// Builds a list that tests the filter on the active flag. With crypto there are three methods, two
// of them active; without it there are two, one active. The inactive one offers BTC, so BTC
// turning up among the currencies would mean that inactive methods are being read.
paymentgateway::ListPaymentMethodsResponse methodsAnswer(bool withCrypto) {
    paymentgateway::ListPaymentMethodsResponse answer;
    answer.set_success(true);
    auto* card = answer.add_methods();
    card->set_provider("cards");
    card->set_kind("fiat");
    card->set_active(true);
    auto* inactive = answer.add_methods();
    inactive->set_kind("crypto");
    inactive->add_currencies("BTC");
    inactive->set_active(false);
    if (withCrypto) {
        auto* crypto = answer.add_methods();
        crypto->set_kind("crypto");
        // Lower case on purpose: the store is expected to offer it as "USDT".
        crypto->add_currencies("usdt");
        crypto->add_currencies("XMR");
        crypto->set_active(true);
    }
    return answer;
}

// The answer to all three deposit calls (InitDeposit, InitFiatDeposit, InitCryptoDeposit). Which
// of the two strings is empty decides where the flow ends: a link or a QR code leaves it awaiting
// payment, two empty strings mean success.
paymentgateway::InitDepositResponse depositCreated(const std::string& url, const std::string& qr) {
    paymentgateway::InitDepositResponse answer;
    answer.set_success(true);
    answer.set_deposit_id("dep-new");
    answer.set_payment_url(url);
    answer.set_qr_code(qr);
    return answer;
}

class PaymentsStoreTest : public testing::ApiFixture {
protected:
    // Each step needs the one before it: the tokens are stored before the client loads them, the
    // gateway is built on the client, the store on the gateway, and the flow comes from the store.
    void SetUp() override {
        ApiFixture::SetUp();
        storeTokens("access-1", "refresh-1", "user-1");
        runTask(client->loadStoredTokens());
        gateway = std::make_unique<PaymentGatewayApi>(*client, nullptr);
        store = std::make_unique<PaymentsStore>(*gateway);
        flow = store->newFlow();
    }

    // Every read of the gateway answers with the account's data.
    void answerReads(const std::string& balance = "350.00", bool withCrypto = true) {
        // The handlers run after this method has returned, so they capture the balance and the
        // crypto switch by value. An answer queued later with enqueue or enqueueError is served
        // ahead of these. No payment or promo call is scripted here; a test that makes one scripts
        // it itself.
        backend.on<paymentgateway::GetMyAccountRequest, paymentgateway::GetMyAccountResponse>(
            kPaymentGateway, "GetMyAccount", [balance](const auto&, const auto&) { return accountAnswer(balance); });
        backend.on<paymentgateway::ListMyDepositsRequest, paymentgateway::ListMyDepositsResponse>(
            kPaymentGateway, "ListMyDeposits", [](const auto&, const auto&) { return depositsAnswer(); });
        backend.on<paymentgateway::ListMyAccountTransactionsRequest, paymentgateway::ListMyAccountTransactionsResponse>(
            kPaymentGateway, "ListMyAccountTransactions", [](const auto&, const auto&) { return transactionsAnswer(); });
        backend.on<paymentgateway::PaymentGetCardBindingStatusRequest,
                   paymentgateway::PaymentGetCardBindingStatusResponse>(
            kPaymentGateway, "GetCardBindingStatus", [](const auto&, const auto&) { return cardAnswer(); });
        backend.on<paymentgateway::PaymentGatewayStatusRequest, paymentgateway::PaymentGatewayStatusResponse>(
            kPaymentGateway, "GetStatus", [](const auto&, const auto&) {
                paymentgateway::PaymentGatewayStatusResponse status;
                status.set_success(true);
                return status;
            });
        backend.on<paymentgateway::ListPaymentMethodsRequest, paymentgateway::ListPaymentMethodsResponse>(
            kPaymentGateway, "ListPaymentMethods",
            [withCrypto](const auto&, const auto&) { return methodsAnswer(withCrypto); });
    }

    // Counts what has been recorded since the last clearCalls, so a test that clears midway sees
    // only the calls made afterwards.
    std::size_t callsTo(const char* call) const { return backend.callsTo(kPaymentGateway, call).size(); }
    // Waits for at least this many calls, not for exactly this many. A failed ASSERT_TRUE leaves
    // only this helper: the failure is recorded and the calling test goes on.
    void waitForCall(const char* call, std::size_t count = 1) {
        ASSERT_TRUE(spinUntil([&] { return callsTo(call) >= count; })) << call;
    }
    // The calls to the gateway by name, in order of arrival.
    std::vector<std::string> callOrder() {
        std::vector<std::string> out;
        // Keeps what follows the last slash, so a path ending in "/InitDeposit" gives
        // "InitDeposit". Without a slash, rfind gives npos, npos + 1 wraps to 0, and the whole
        // name is kept.
        for (const auto& call : backend.server().calls()) out.push_back(call.method.substr(call.method.rfind('/') + 1));
        return out;
    }

    // Members are destroyed in reverse order: the flow's pointer is released first, then the store
    // goes, then the gateway the store was built on.
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> store;
    // One sheet's payment.
    std::shared_ptr<PaymentFlow> flow;
};

// ---- the generation rule -------------------------------------------------------------------------

template <class Request, class Reply>
std::shared_ptr<testing::HeldCalls> holdTwo(testing::FakeBackend& backend, const char* call, FakeReply<Reply> late) {
    // The old account's answer, then the next account's failure.
    return testing::holdAnswers<Request, Reply>(
        backend, kPaymentGateway, call, {std::move(late), FakeReply<Reply>::error(grpc::StatusCode::UNAVAILABLE, "later")});
}

// For the loads whose overtaken answer is an error. Reply appears in no parameter, so the caller
// has to name it.
template <class Reply>
FakeReply<Reply> lateFailure() {
    return FakeReply<Reply>::error(grpc::StatusCode::UNAVAILABLE, "late");
}

// One row of the reset test: how to script the load's two answers and how to start it. They are
// separate functions because the hold must be in place before the load sends its call, and because
// the same load is started twice, once for each account.
struct OvertakenLoad {
    const char* name;
    std::function<std::shared_ptr<testing::HeldCalls>(testing::FakeBackend&)> hold;
    std::function<QCoro::Task<>(PaymentsStore&)> start;
    // True for the loads that raise a loading flag, here the account and the deposits. The test
    // uses it to know whether a flag should still be up while the second load waits.
    bool hasFlag;
};

TEST_F(PaymentsStoreTest, ALoadOvertakenByAResetChangesNothingNotEvenItsLoadingFlag) {
    using namespace paymentgateway;
    // Late successes and late errors are mixed, since both could do harm after a reset: a success
    // could write the old account's data, an error could write an error text. Either could also
    // lower a flag that by then belongs to the next load.
    const std::vector<OvertakenLoad> loads = {
        {"account",
         [](auto& b) { return holdTwo<GetMyAccountRequest>(b, "GetMyAccount", FakeReply(accountAnswer("1.00"))); },
         [](PaymentsStore& s) { return s.refreshAccount(); }, true},
        {"deposits",
         [](auto& b) {
             return holdTwo<ListMyDepositsRequest>(b, "ListMyDeposits", lateFailure<ListMyDepositsResponse>());
         },
         [](PaymentsStore& s) { return s.loadDeposits(); }, true},
        {"transactions",
         [](auto& b) {
             return holdTwo<ListMyAccountTransactionsRequest>(b, "ListMyAccountTransactions",
                                                              FakeReply(transactionsAnswer()));
         },
         [](PaymentsStore& s) { return s.loadTransactions(); }, false},
        {"card binding",
         [](auto& b) {
             return holdTwo<PaymentGetCardBindingStatusRequest>(
                 b, "GetCardBindingStatus", lateFailure<PaymentGetCardBindingStatusResponse>());
         },
         [](PaymentsStore& s) { return s.loadCardBinding(); }, false},
        {"payment methods",
         [](auto& b) {
             return holdTwo<ListPaymentMethodsRequest>(b, "ListPaymentMethods", FakeReply(methodsAnswer(true)));
         },
         [](PaymentsStore& s) { return s.loadPaymentMethods(); }, false},
    };
    answerReads();
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        // Each row starts from a reset store, so nothing that the row before left behind, such as
        // the error of its second load, carries over.
        store->reset();
        auto held = load.hold(backend);
        // Declared ahead of the subscriptions that write to it, so it is destroyed after them.
        std::vector<std::string> changes;
        auto overtaken = load.start(*store);
        // The reset has to fall while the call is in flight. Without this wait it could come
        // before the request had reached the server, and the row would prove less.
        ASSERT_TRUE(held->waitForArrivals(1));
        store->reset();  // a sign-out; the next account's load starts
        auto next = load.start(*store);
        ASSERT_TRUE(held->waitForArrivals(2));
        // Subscribed only now, after the reset and after both loads have started, so their own
        // changes, such as raising a flag, are not recorded. From here until the check, the one
        // thing that happens is the late answer.
        auto watchError = store->errorText().subscribe([&](const auto&) { changes.push_back("errorText"); });
        auto watchAccount = store->account().subscribe([&](const auto&) { changes.push_back("account"); });
        auto watchTransactions = store->transactions().subscribe([&](const auto&) { changes.push_back("transactions"); });
        auto watchMethods = store->paymentMethods().subscribe([&](const auto&) { changes.push_back("methods"); });
        auto watchCurrencies = store->cryptoCurrencies().subscribe([&](const auto&) { changes.push_back("crypto"); });
        auto watchAccountFlag = store->accountLoading().subscribe([&](bool) { changes.push_back("accountLoading"); });
        auto watchDepositsFlag = store->depositsLoading().subscribe([&](bool) { changes.push_back("depositsLoading"); });
        // Answers are handed out in order of arrival, so this one goes to the overtaken load. The
        // next account's call stays held until the second release.
        held->releaseOne();
        runTask(std::move(overtaken));
        EXPECT_EQ(changes, std::vector<std::string>{});
        // The next account's load is still running, and its flag says so.
        EXPECT_EQ(store->accountLoading().value() || store->depositsLoading().value(), load.hasFlag);
        held->releaseOne();
        // The second load ends in an error, and the flags must come down after that too, not only
        // after a success.
        runTask(std::move(next));
        EXPECT_FALSE(store->accountLoading().value());
        EXPECT_FALSE(store->depositsLoading().value());
    }
}

// Follows one full refresh into every field and then a reset. Payment methods and currencies
// survive the reset, while account, deposits, transactions and card binding are emptied.
TEST_F(PaymentsStoreTest, RefreshAllFillsEveryFieldAndResetKeepsOnlyTheMethods) {
    answerReads("1234.50", true);
    runTask(store->refreshAll());
    ASSERT_TRUE(store->account().value());
    EXPECT_EQ(store->account().value()->balance, "1234.50");
    EXPECT_EQ(store->deposits().value().size(), 1u);
    EXPECT_EQ(store->transactions().value().size(), 1u);
    // The limit is chosen by the store, not by the test: loading transactions asks for 20 entries.
    EXPECT_EQ(backend.callsTo(kPaymentGateway, "ListMyAccountTransactions")
                  .front()
                  .requestAs<paymentgateway::ListMyAccountTransactionsRequest>()
                  .limit(),
              20u);
    ASSERT_TRUE(store->cardBinding().value());
    EXPECT_TRUE(store->cardBinding().value()->cardBound);
    // Inactive methods are left out; the currencies come from the active crypto method.
    EXPECT_EQ(store->paymentMethods().value().size(), 2u);
    // "usdt" comes back in upper case, "XMR" unchanged, in the order the method lists them; BTC
    // belongs to the inactive method and is missing.
    EXPECT_EQ(store->cryptoCurrencies().value(), (std::vector<std::string>{"USDT", "XMR"}));
    // GetStatus goes first, with no metadata of ours at all.
    const auto status = backend.callsTo(kPaymentGateway, "GetStatus");
    ASSERT_EQ(status.size(), 1u);
    // The status call is expected to carry none of the client's own headers, even though the
    // fixture has loaded tokens by then.
    EXPECT_TRUE(testing::ownHeaders(status.front()).empty());

    store->reset();
    EXPECT_FALSE(store->account().value());
    EXPECT_TRUE(store->deposits().value().empty());
    EXPECT_TRUE(store->transactions().value().empty());
    EXPECT_FALSE(store->cardBinding().value());
    EXPECT_EQ(store->paymentMethods().value().size(), 2u);
    EXPECT_EQ(store->cryptoCurrencies().value(), (std::vector<std::string>{"USDT", "XMR"}));
}

// A successful answer without an active crypto method empties the currencies. That differs from a
// failed load on a new store, which leaves defaultCryptoCurrencies() in place, so the two cases
// must not be merged.
TEST_F(PaymentsStoreTest, ActiveMethodsWithoutCryptoOfferNoCurrency) {
    answerReads("0.00", false);
    runTask(store->loadPaymentMethods());
    EXPECT_EQ(store->paymentMethods().value().size(), 1u);
    EXPECT_TRUE(store->cryptoCurrencies().value().empty());
}

TEST_F(PaymentsStoreTest, AnUnreachableGatewayLeavesTheDefaultsAndTheFallbackText) {
    // Lets the system pick a free port, notes its number and closes the listener at the end of the
    // block, so that connections to that port find nobody listening.
    int deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    // A copy of the backend's endpoint in which only the port changes, so the port is the one
    // thing that makes this client fail.
    GrpcEndpoint endpoint = backend.endpoint();
    endpoint.port = deadPort;
    SecureStorage storage(secure, preferences);
    ApiClient unreachable{TokenStore(storage), DeviceIdentityProvider(storage),
                          ClientIdentityProvider(storage, "direct"), endpoint};
    PaymentGatewayApi deadGateway(unreachable, nullptr);
    PaymentsStore offline(deadGateway);
    // The task must end normally although its loads fail: the failures show up in errorText and in
    // the empty fields, not as an exception to the caller.
    runTask(offline.refreshAll(), 30s);
    EXPECT_FALSE(offline.account().value());
    EXPECT_TRUE(offline.deposits().value().empty());
    EXPECT_TRUE(offline.transactions().value().empty());
    EXPECT_FALSE(offline.cardBinding().value());
    EXPECT_TRUE(offline.paymentMethods().value().empty());
    EXPECT_EQ(offline.cryptoCurrencies().value(), defaultCryptoCurrencies());
    EXPECT_EQ(offline.errorText().value(), kFallback);
    EXPECT_FALSE(offline.accountLoading().value());
    EXPECT_FALSE(offline.depositsLoading().value());
}

// All loads of the store share one error text. A failed load empties its own field, even if it
// held good data, and sets the text; the next successful load clears it, whichever field it fills.
TEST_F(PaymentsStoreTest, AFailedLoadEmptiesItsFieldAndASuccessfulOneClearsTheText) {
    answerReads("350.00");
    runTask(store->refreshAll());
    backend.enqueueError(kPaymentGateway, "ListMyDeposits", grpc::StatusCode::INVALID_ARGUMENT, "bad request");
    runTask(store->loadDeposits());
    EXPECT_TRUE(store->deposits().value().empty());
    EXPECT_EQ(store->errorText().value(), "Check the entered data.");
    paymentgateway::GetMyAccountResponse refused;
    // The call itself succeeds here and the refusal is inside the answer. The store must treat
    // that as a failed load as well, with a text that belongs to the error code and not the
    // general fallback.
    refused.set_success(false);
    refused.set_error_code("service_unavailable");
    backend.enqueue<paymentgateway::GetMyAccountResponse>(kPaymentGateway, "GetMyAccount", refused);
    runTask(store->refreshAccount());
    EXPECT_FALSE(store->account().value());
    EXPECT_NE(store->errorText().value(), std::nullopt);
    EXPECT_NE(store->errorText().value(), kFallback);
    // The card binding load has nothing to do with the account that failed, yet its success clears
    // the text.
    runTask(store->loadCardBinding());
    EXPECT_FALSE(store->errorText().value());
}

// ---- payments ------------------------------------------------------------------------------------

TEST_F(PaymentsStoreTest, ADepositEndsInItsStateThenReloadsDepositsAndAccountInOrder) {
    struct Case {
        const char* name;
        const char* url;
        const char* qr;
        // The state reached once the deposit has answered; the reloads that follow must not change
        // it.
        PaymentFlowState expected;
    };
    const Case cases[] = {
        {"link", "https://pay.example.test/dep-new", "", PaymentFlowState::awaitingPayment},
        {"qr code", "", "crypto:qr", PaymentFlowState::awaitingPayment},
        {"neither", "", "", PaymentFlowState::success},
    };
    answerReads("849.00");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties account and deposits, so that finding them filled at the end shows that this
        // case's reloads did it. The flow is the same object in all three cases.
        store->reset();
        backend.server().clearCalls();
        backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitFiatDeposit",
                                                             depositCreated(c.url, c.qr));
        std::vector<PaymentFlowState> states;
        // Subscribing does not report the current value, so the list starts with submitting and
        // not with the state the case before left.
        auto watch = flow->flowState().subscribe([&](PaymentFlowState s) { states.push_back(s); });
        // The amount is normalised before it is sent: the spaces go, the comma is read as the
        // decimal separator, and the digits after the second decimal are cut off. " 99,999 "
        // becomes "99.99"; rounding would have given 100.00.
        runTask(flow->topUpByCard(" 99,999 "));
        EXPECT_EQ(states, (std::vector<PaymentFlowState>{PaymentFlowState::submitting, c.expected}));
        const auto sent = backend.callsTo(kPaymentGateway, "InitFiatDeposit");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().requestAs<paymentgateway::InitFiatDepositRequest>().amount_rub(), "99.99");
        EXPECT_EQ(callOrder(), (std::vector<std::string>{"InitFiatDeposit", "ListMyDeposits", "GetMyAccount"}));
        EXPECT_EQ(flow->depositId().value(), "dep-new");
        // An empty link is kept as an empty string, which is not the same as no value: only
        // flow->reset() takes the value away.
        EXPECT_EQ(flow->paymentUrl().value(), c.url);
        EXPECT_EQ(flow->qrCode().value(), c.qr);
        EXPECT_EQ(store->account().value()->balance, "849.00");
        EXPECT_EQ(store->deposits().value().size(), 1u);
    }
    flow->reset();
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::idle);
    EXPECT_FALSE(flow->paymentUrl().value());
    EXPECT_FALSE(flow->qrCode().value());
    EXPECT_FALSE(flow->depositId().value());
}

TEST_F(PaymentsStoreTest, AFailedAccountReloadAfterADepositLeavesTheFlowAwaitingPayment) {
    answerReads();
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitDeposit",
                                                         depositCreated("https://pay.example.test/1", ""));
    // Hits the second reload, the one after ListMyDeposits. The deposit exists by then, so the
    // flow keeps its state and the failure goes to the store's text only.
    backend.enqueueError(kPaymentGateway, "GetMyAccount", grpc::StatusCode::UNAVAILABLE, "connect failed");
    runTask(flow->createDeposit("500", "balance_topup", std::nullopt));
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::awaitingPayment);
    EXPECT_FALSE(store->account().value());
    EXPECT_EQ(store->errorText().value(), kFallback);
    const auto request =
        backend.callsTo(kPaymentGateway, "InitDeposit").front().requestAs<paymentgateway::InitDepositRequest>();
    // Whole amounts are filled up to two decimals, "500" to "500.00". A subscription id of nullopt
    // leaves the field unset in the request instead of sending an empty one.
    EXPECT_EQ(request.amount_rub(), "500.00");
    EXPECT_TRUE(request.has_fiat());
    EXPECT_FALSE(request.has_subscription_id());
}

TEST_F(PaymentsStoreTest, ARefusedDepositIsAnErrorAndKeepsTheLastPaymentsLink) {
    answerReads();
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitCryptoDeposit",
                                                         depositCreated("https://pay.example.test/first", ""));
    runTask(flow->topUpByCrypto("300", "TRC20"));
    paymentgateway::InitDepositResponse refused;
    refused.set_success(false);
    refused.set_error_code("unsupported_network");
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitCryptoDeposit", refused);
    // Drops the first payment's calls, reloads included, so that the order checked below belongs
    // to the refused one alone.
    backend.server().clearCalls();
    runTask(flow->topUpByCrypto("300", "BEP20"));
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::error);
    // The flow has an error text of its own, apart from the store's, and it names the reason given
    // by the error code.
    EXPECT_EQ(flow->errorText().value(), "Choose another payment network.");
    EXPECT_EQ(store->errorText().value(), std::nullopt) << "the store's text is its loads'";
    EXPECT_EQ(flow->paymentUrl().value(), "https://pay.example.test/first");
    EXPECT_EQ(callOrder(), std::vector<std::string>{"InitCryptoDeposit"});  // no reloads after a refusal
}

TEST_F(PaymentsStoreTest, ASecondSubmitWhileOneIsInFlightSendsNothing) {
    answerReads();
    // The two answers differ, so the final state tells which payment it came from: the first has a
    // link and ends awaiting payment, the second has neither link nor code and ends in success.
    auto held = testing::holdAnswers<paymentgateway::InitFiatDepositRequest, paymentgateway::InitDepositResponse>(
        backend, kPaymentGateway, "InitFiatDeposit",
        {depositCreated("https://pay.example.test/1", ""), depositCreated("", "")});
    auto first = flow->topUpByCard("500");
    ASSERT_TRUE(held->waitForArrivals(1));
    auto second = flow->topUpByCard("500");
    held->releaseOne();
    // Waiting for the second task first is the point here: when it returns, the flow must already
    // show the first payment's result.
    runTask(std::move(second));
    // The second tap ends with the first payment, not before it.
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::awaitingPayment);
    runTask(std::move(first));
    EXPECT_EQ(callsTo("InitFiatDeposit"), 1u);
    // Once it has ended, the next payment goes out.
    held->releaseOne();
    runTask(flow->topUpByCard("500"));
    EXPECT_EQ(callsTo("InitFiatDeposit"), 2u);
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::success);
}

// The guard holds the same request of the same sheet only: another sheet's payment and another
// request of this sheet go out, and an answer overtaken by this sheet's newer request is dropped.
TEST_F(PaymentsStoreTest, TheOnePaymentGuardHoldsOnlyTheSameRequestOfTheSameSheet) {
    answerReads();
    // Three different links, handed out by order of arrival. The waits between the submits fix
    // that order, so each link can be traced to one request.
    auto held = testing::holdAnswers<paymentgateway::InitFiatDepositRequest, paymentgateway::InitDepositResponse>(
        backend, kPaymentGateway, "InitFiatDeposit",
        {depositCreated("https://pay.example.test/700", ""), depositCreated("https://pay.example.test/other", ""),
         depositCreated("https://pay.example.test/300", "")});
    auto old = flow->topUpByCard("700");
    ASSERT_TRUE(held->waitForArrivals(1));
    const auto other = store->newFlow();
    auto another = other->topUpByCard("700");
    ASSERT_TRUE(held->waitForArrivals(2));
    // Same flow, other amount: this is a new request, and it takes the flow over from the 700
    // payment still in flight, whose link must not be the one left at the end.
    auto changed = flow->topUpByCard("300");
    ASSERT_TRUE(held->waitForArrivals(3));
    for (int i = 0; i < 3; ++i) held->releaseOne();
    runTask(std::move(old));
    runTask(std::move(another));
    runTask(std::move(changed));
    std::vector<std::string> amounts;
    for (const auto& call : backend.callsTo(kPaymentGateway, "InitFiatDeposit"))
        amounts.push_back(call.requestAs<paymentgateway::InitFiatDepositRequest>().amount_rub());
    EXPECT_EQ(amounts, (std::vector<std::string>{"700.00", "700.00", "300.00"}));
    EXPECT_EQ(flow->paymentUrl().value(), "https://pay.example.test/300");
    EXPECT_EQ(other->paymentUrl().value(), "https://pay.example.test/other");
}

// The guard ends with the deposit's answer: the same request during the reloads after it goes out.
TEST_F(PaymentsStoreTest, TheGuardEndsWhenTheDepositAnswersNotAfterTheReloads) {
    answerReads();
    // Holding the first reload keeps the first payment's task unfinished after its deposit has
    // been answered, which is the moment this test is about.
    auto reloads = testing::holdAnswers<paymentgateway::ListMyDepositsRequest, paymentgateway::ListMyDepositsResponse>(
        backend, kPaymentGateway, "ListMyDeposits", {depositsAnswer()});
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitFiatDeposit",
                                                         depositCreated("https://pay.example.test/1", ""));
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitFiatDeposit",
                                                         depositCreated("https://pay.example.test/2", ""));
    auto first = flow->topUpByCard("500");
    // A ListMyDeposits call arrives only after the deposit has been answered, so this wait shows
    // that the first payment has reached its reloads.
    ASSERT_TRUE(reloads->waitForArrivals(1));
    auto again = flow->topUpByCard("500");
    // Must come before the releases: the second deposit has to go out while the first payment's
    // reload is still held.
    waitForCall("InitFiatDeposit", 2);
    reloads->releaseOne();
    reloads->releaseOne();
    runTask(std::move(first));
    runTask(std::move(again));
    EXPECT_EQ(callsTo("InitFiatDeposit"), 2u);
    EXPECT_EQ(flow->paymentUrl().value(), "https://pay.example.test/2");
}

TEST_F(PaymentsStoreTest, ADepositAnswerAfterAResetWritesNothing) {
    answerReads();
    // The late answer has both a link and a QR code, so any write to the flow would show in the
    // fields checked below.
    auto held = testing::holdAnswers<paymentgateway::InitDepositRequest, paymentgateway::InitDepositResponse>(
        backend, kPaymentGateway, "InitDeposit", {depositCreated("https://pay.example.test/old", "qr")});
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitFiatDeposit", depositCreated("", ""));
    TrafficPackageView package;
    package.packageId = "gb-10";
    package.priceRub = 150;
    auto paying = flow->payTrafficPackage(std::nullopt, package, false);
    ASSERT_TRUE(held->waitForArrivals(1));
    // Resets the store, not the flow. The flow's request stays in flight, but its answer no longer
    // counts.
    store->reset();  // signed out, or another account signed in
    // The next account's payment is not held up by the old one.
    runTask(flow->topUpByCard("100"));
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::success);
    // Back to idle with empty fields, so that whatever the late answer might write stands out from
    // the payment that has just succeeded.
    flow->reset();
    // Taken after the next account's payment has done its own reloads, so a higher count later
    // could only come from the old payment.
    const std::size_t reloads = callsTo("ListMyDeposits");
    held->releaseOne();
    runTask(std::move(paying));
    EXPECT_EQ(flow->flowState().value(), PaymentFlowState::idle);
    EXPECT_FALSE(flow->depositId().value());
    EXPECT_FALSE(flow->paymentUrl().value());
    EXPECT_FALSE(flow->qrCode().value());
    EXPECT_EQ(callsTo("ListMyDeposits"), reloads);
    const auto request =
        backend.callsTo(kPaymentGateway, "InitDeposit").front().requestAs<paymentgateway::InitDepositRequest>();
    // The package price goes out as "150", without the two decimals that typed amounts get.
    EXPECT_EQ(request.amount_rub(), "150");
    EXPECT_EQ(request.purpose(), "traffic_package");
}

// ---- promo codes ---------------------------------------------------------------------------------

TEST_F(PaymentsStoreTest, APromoCodeSetsTheBalanceAfterItThenReloads) {
    answerReads("350.00");
    runTask(store->refreshAccount());
    paymentgateway::ApplyPromoCodeResponse applied;
    applied.set_success(true);
    applied.set_amount_rub("100.00");
    applied.set_balance_after("450.00");
    backend.enqueue<paymentgateway::ApplyPromoCodeResponse>(kPaymentGateway, "ApplyPromoCode", applied);
    std::vector<std::string> balances;
    auto watch = store->account().subscribe([&](const auto& account) {
        balances.push_back(account ? account->balance : "none");
    });
    // Forgets the first refreshAccount, so the counts of 1 below stand for the reload after the
    // promo code.
    backend.server().clearCalls();
    const PromoCodeResult result = runTask(store->applyPromoCode("  SPRING  "));
    EXPECT_EQ(result.amountRub, "100.00");
    EXPECT_FALSE(result.alreadyRedeemed);
    // The scripted reload still answers 350.00, which differs from the 450.00 in the promo answer.
    // That makes both writes visible and shows their order.
    EXPECT_EQ(balances, (std::vector<std::string>{"450.00", "350.00"}));  // then the reload's answer
    const auto request = backend.callsTo(kPaymentGateway, "ApplyPromoCode").front().requestAs<paymentgateway::ApplyPromoCodeRequest>();
    // The spaces around the typed code are removed before sending; with no subscription involved,
    // the id goes out as an empty string.
    EXPECT_EQ(request.code(), "SPRING");
    EXPECT_EQ(request.subscription_id(), "");
    EXPECT_EQ(callsTo("GetMyAccount"), 1u);
    EXPECT_EQ(callsTo("ListMyAccountTransactions"), 1u);

    paymentgateway::ApplyPromoCodeResponse refused;
    refused.set_success(false);
    refused.set_error_code("promo_code_expired");
    backend.enqueue<paymentgateway::ApplyPromoCodeResponse>(kPaymentGateway, "ApplyPromoCode", refused);
    // Unlike the loads, which put their failures into errorText, a refused code is thrown to the
    // caller. The error carries both the text to show and the gateway's code.
    try {
        runTask(store->applyPromoCode("OLD"));
        ADD_FAILURE() << "a refused code must reach the caller";
    } catch (const PaymentError& error) {
        EXPECT_EQ(error.message(), "This promo code has expired.");
        EXPECT_EQ(error.code(), "promo_code_expired");
    }
}

TEST_F(PaymentsStoreTest, APromoCodeAnsweredAfterAResetLeavesTheNextAccountsBalance) {
    answerReads("350.00");
    paymentgateway::ApplyPromoCodeResponse applied;
    applied.set_success(true);
    applied.set_balance_after("9999.00");
    auto held = testing::holdAnswers<paymentgateway::ApplyPromoCodeRequest, paymentgateway::ApplyPromoCodeResponse>(
        backend, kPaymentGateway, "ApplyPromoCode", {applied});
    auto applying = store->applyPromoCode("SPRING");
    ASSERT_TRUE(held->waitForArrivals(1));
    store->reset();
    runTask(store->refreshAccount());  // the next account's balance
    std::vector<std::string> balances;
    auto watch = store->account().subscribe([&](const auto& account) {
        balances.push_back(account ? account->balance : "none");
    });
    held->releaseOne();
    runTask(std::move(applying));
    // Looks through the whole history, because checking the last balance alone would miss a
    // 9999.00 that was written and then replaced by a reload. Further entries of 350.00 are
    // allowed.
    EXPECT_TRUE(std::find(balances.begin(), balances.end(), "9999.00") == balances.end());
    EXPECT_EQ(store->account().value()->balance, "350.00");
}

}  // namespace
}  // namespace zelvo
