// The billing state of the signed-in account: the balance account, recent deposits and transactions,
// the card binding, the payment methods and crypto currencies on offer, and the payment being made.
// One long-lived instance: sign-in, sign-out and a start without a session reset it, it is never
// destroyed.
//
// Loads never fail to their caller: a failed one empties its own field and leaves the payment text in
// `errorText` (the last load to finish wins; the payment methods' load never touches it; a payment's
// failure stays with its flow). Every reset raises `generation`; a load, a payment or a promo code
// whose answer arrives after a reset drops it and changes nothing, not even its loading flag.
//
// Payments are made through a PaymentFlow of the store, one per payment sheet: each flow has its own
// state, answer, error and link, so a sheet never shows another sheet's payment, also one dismissed
// while its deposit was still being sent. What every sheet shares (the methods, the balance, the
// deposits) stays in the store. The store's `flowState` is that of the open sheet whose payment changed
// last; a dismissed sheet's flow no longer speaks for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/api/facades/payment_values.h"
#include "app/api/facades/repositories.h"
#include "app/api/facades/traffic_package_view.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/shared_future.h"
#include "engine/core/singleton.h"

namespace zelvo {

enum class PaymentFlowState { idle, submitting, awaitingPayment, success, error };

// "BTC", "ETH", "USDT", "XMR", in this order.
const std::vector<std::string>& defaultCryptoCurrencies();

class PaymentsStore;

// The deposit request of a payment: `send` is called once, when the payment starts. `key` tells the
// same request from another (the call, the amount and everything else it sends).
struct DepositRequest {
    std::string key;
    std::function<QCoro::Task<paymentgateway::InitDepositResponse>()> send;
};

// One payment sheet's payment, made through the store's gateway and reloading the store's deposits and
// account after it. Its state, answer and link belong to it alone.
//
// One payment at a time: a second submit of the same request while its deposit is being sent sends
// nothing and waits for that answer instead; another request goes out and the earlier answer, when it
// comes, is dropped. The guard ends when the deposit answers, not after the reloads that follow. A reset
// drops a deposit still being sent as well; a store reset (another account) drops every flow's answers.
class PaymentFlow : public std::enable_shared_from_this<PaymentFlow> {
public:
    ObservableView<PaymentFlowState> flowState() const { return flowState_.view(); }
    // The failure text of the last payment (none while sending and after a success).
    ObservableView<std::optional<std::string>> errorText() const { return errorText_.view(); }
    ObservableView<std::optional<std::string>> depositId() const { return depositId_.view(); }
    ObservableView<std::optional<std::string>> paymentUrl() const { return paymentUrl_.view(); }
    ObservableView<std::optional<std::string>> qrCode() const { return qrCode_.view(); }

    // Back to `idle`, forgetting the last payment, its error, and an answer still to come.
    void reset();
    // Its sheet is gone: an answer still to come lands here (and its reloads run) but no longer shows
    // as the store's payment state, which is `idle` again when this flow set it last.
    void dismiss();

    // ---- payments (never fail; the outcome is in flowState, errorText, paymentUrl and qrCode) ------
    // Amounts are the user's text, normalised here before the flow changes.
    QCoro::Task<> topUpByCard(std::string amount);
    QCoro::Task<> topUpByCrypto(std::string amount, std::string network);
    // One payment kind: Telegram Stars when asked for, else crypto for a non-empty network, else fiat.
    QCoro::Task<> createDeposit(std::string amount, std::string purpose, std::optional<std::string> subscriptionId,
                                std::optional<std::string> network = std::nullopt, bool telegramStars = false);
    // The package's whole-ruble price, not normalised.
    QCoro::Task<> payTrafficPackage(std::optional<std::string> network, TrafficPackageView package, bool telegramStars);
    // `submitting`; the request; its deposit id, link and QR code kept, `awaitingPayment` when it has a
    // link or a QR code, else `success`; then the store's deposits and account reloaded, one after the
    // other. A failed request leaves its text (here only: the store's `errorText` is its loads') and
    // `error`, and keeps the last payment's link fields.
    QCoro::Task<> submitPayment(DepositRequest request);

private:
    friend class PaymentsStore;
    struct Token {};

public:
    PaymentFlow(Token, PaymentsStore& store);
    ~PaymentFlow();

private:
    struct InFlight {
        std::uint64_t attempt;
        std::string key;
        SharedFuture<void> answered;
    };

    QCoro::Task<> runPayment(std::uint64_t attempt, std::uint64_t generation, DepositRequest request,
                             Completer<void> answered);
    void setState(PaymentFlowState state);

    PaymentsStore& store_;
    AliveGuard::Token storeAlive_;
    Observable<PaymentFlowState> flowState_{PaymentFlowState::idle};
    Observable<std::optional<std::string>> errorText_;
    Observable<std::optional<std::string>> depositId_;
    Observable<std::optional<std::string>> paymentUrl_;
    Observable<std::optional<std::string>> qrCode_;
    // Raised by every submission that sends and by every reset: an answer of an older one is dropped.
    std::uint64_t attempt_ = 0;
    std::optional<InFlight> inFlight_;
    bool dismissed_ = false;
};

class PaymentsStore : public Singleton<PaymentsStore> {
public:
    static std::unique_ptr<PaymentsStore> createDefault(AppContext& context);

    explicit PaymentsStore(PaymentGatewayApi& gateway);

    // The state of the payment that changed last, whichever open sheet makes it (the debug report
    // shows it); `idle` once that sheet is dismissed.
    ObservableView<PaymentFlowState> flowState() const { return flowState_.view(); }
    // The text of the last failed load; a payment's failure stays with its flow.
    ObservableView<std::optional<std::string>> errorText() const { return errorText_.view(); }
    ObservableView<bool> accountLoading() const { return accountLoading_.view(); }
    ObservableView<bool> depositsLoading() const { return depositsLoading_.view(); }
    ObservableView<std::optional<AccountBalance>> account() const { return account_.view(); }
    ObservableView<std::vector<Deposit>> deposits() const { return deposits_.view(); }
    ObservableView<std::vector<AccountTransaction>> transactions() const { return transactions_.view(); }
    ObservableView<std::vector<PaymentMethod>> paymentMethods() const { return paymentMethods_.view(); }
    ObservableView<std::optional<CardBindingStatus>> cardBinding() const { return cardBinding_.view(); }
    ObservableView<std::vector<std::string>> cryptoCurrencies() const { return cryptoCurrencies_.view(); }
    std::uint64_t generation() const { return generation_; }

    // A payment of its own for a sheet; it may outlive the sheet (an answer still to come lands there).
    std::shared_ptr<PaymentFlow> newFlow();
    // Forgets everything of the account: a new generation (every flow's answer still to come is
    // dropped), no account, deposits, transactions, card binding, error or loading, the last payment's
    // state idle. The payment methods and currencies stay.
    void reset();

    // ---- loads (never fail) ------------------------------------------------------------------------
    // The account, the deposits, the latest 20 transactions, the card binding and the payment methods,
    // side by side; ends when all five have.
    QCoro::Task<> refreshAll();
    QCoro::Task<> refreshAccount();
    QCoro::Task<> loadDeposits();
    QCoro::Task<> loadTransactions(std::uint32_t limit = 20);
    QCoro::Task<> loadCardBinding();
    // The gateway's status (its answer unused), then the active methods and the crypto currencies they
    // allow. A failure falls back to no methods and the default currencies; `errorText` stays.
    QCoro::Task<> loadPaymentMethods();

    // Applies the code (trimmed) for no particular plan. A refusal (PaymentError) or a failed call
    // reaches the caller and changes nothing. On success the held account takes the answer's balance
    // after the code, and the account and the transactions are reloaded side by side.
    QCoro::Task<PromoCodeResult> applyPromoCode(std::string code);

private:
    friend class PaymentFlow;

    PaymentsRepository repository_;
    Observable<PaymentFlowState> flowState_{PaymentFlowState::idle};
    Observable<std::optional<std::string>> errorText_;
    Observable<bool> accountLoading_{false};
    Observable<bool> depositsLoading_{false};
    Observable<std::optional<AccountBalance>> account_;
    Observable<std::vector<Deposit>> deposits_;
    Observable<std::vector<AccountTransaction>> transactions_;
    Observable<std::vector<PaymentMethod>> paymentMethods_;
    Observable<std::optional<CardBindingStatus>> cardBinding_;
    Observable<std::vector<std::string>> cryptoCurrencies_{defaultCryptoCurrencies()};
    std::uint64_t generation_ = 0;
    // The flow that set `flowState_` last, while its sheet is open; only compared, never followed.
    const PaymentFlow* flowStateSource_ = nullptr;
    AliveGuard alive_;
};

// PaymentsStore::refreshAccount of the process-wide store: what the account store runs to bring the
// balance up to date after a purchase from it.
QCoro::Task<> refreshBillingAccount();

}  // namespace zelvo
