// The billing state of the signed-in account: the balance account, recent deposits and transactions,
// the card binding, the payment methods and crypto currencies on offer, and the payment being made.
// One long-lived instance: sign-in, sign-out and a start without a session reset it, it is never
// destroyed.
//
// Loads never fail to their caller: a failed one empties its own field and leaves the payment text in
// `errorText` (the last load to finish wins; the payment methods' load never touches it). Every reset
// raises `generation`; a load, a payment or a promo code whose answer arrives after a reset drops it
// and changes nothing, not even its loading flag.
//
// A payment runs one at a time: a second submit while one is being sent sends nothing and waits for the
// first to end.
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

class PaymentsStore : public Singleton<PaymentsStore> {
public:
    // The deposit request of a payment: called once, when the payment starts.
    using DepositRequest = std::function<QCoro::Task<paymentgateway::InitDepositResponse>()>;

    static std::unique_ptr<PaymentsStore> createDefault(AppContext& context);

    explicit PaymentsStore(PaymentGatewayApi& gateway);

    ObservableView<PaymentFlowState> flowState() const { return flowState_.view(); }
    ObservableView<std::optional<std::string>> errorText() const { return errorText_.view(); }
    ObservableView<bool> accountLoading() const { return accountLoading_.view(); }
    ObservableView<bool> depositsLoading() const { return depositsLoading_.view(); }
    ObservableView<std::optional<AccountBalance>> account() const { return account_.view(); }
    ObservableView<std::vector<Deposit>> deposits() const { return deposits_.view(); }
    ObservableView<std::vector<AccountTransaction>> transactions() const { return transactions_.view(); }
    ObservableView<std::vector<PaymentMethod>> paymentMethods() const { return paymentMethods_.view(); }
    ObservableView<std::optional<CardBindingStatus>> cardBinding() const { return cardBinding_.view(); }
    ObservableView<std::optional<std::string>> depositId() const { return depositId_.view(); }
    ObservableView<std::optional<std::string>> paymentUrl() const { return paymentUrl_.view(); }
    ObservableView<std::optional<std::string>> qrCode() const { return qrCode_.view(); }
    ObservableView<std::vector<std::string>> cryptoCurrencies() const { return cryptoCurrencies_.view(); }
    std::uint64_t generation() const { return generation_; }

    // Back to `idle`, forgetting the last payment and its error.
    void resetFlow();
    // Forgets everything of the account: a new generation, the flow reset, no account, deposits,
    // transactions, card binding, error or loading. The payment methods and currencies stay.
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
    // link or a QR code, else `success`; then the deposits and the account reloaded, one after the
    // other. A failed request leaves its text and `error`, and keeps the last payment's link fields.
    QCoro::Task<> submitPayment(DepositRequest request);

    // Applies the code (trimmed) for no particular plan. A refusal (PaymentError) or a failed call
    // reaches the caller and changes nothing. On success the held account takes the answer's balance
    // after the code, and the account and the transactions are reloaded side by side.
    QCoro::Task<PromoCodeResult> applyPromoCode(std::string code);

private:
    QCoro::Task<> runPayment(std::uint64_t generation, DepositRequest request);

    struct PaymentInFlight {
        std::uint64_t generation;
        SharedFuture<void> done;
    };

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
    Observable<std::optional<std::string>> depositId_;
    Observable<std::optional<std::string>> paymentUrl_;
    Observable<std::optional<std::string>> qrCode_;
    Observable<std::vector<std::string>> cryptoCurrencies_{defaultCryptoCurrencies()};
    std::uint64_t generation_ = 0;
    std::optional<PaymentInFlight> paymentInFlight_;
    AliveGuard alive_;
};

// PaymentsStore::refreshAccount of the process-wide store: what the account store runs to bring the
// balance up to date after a purchase from it.
QCoro::Task<> refreshBillingAccount();

}  // namespace zelvo
