// The billing state of the signed-in account: the balance account, recent deposits and transactions,
// the card binding, the payment methods and crypto currencies on offer, and the payment being made.
//
// This holds the state and its resets; the loaders and the payment flow that fill it belong to the
// payment screens. `generation` is raised by every reset, so that a load started before it drops its
// result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/api/facades/payment_values.h"
#include "engine/async/observable.h"
#include "engine/core/singleton.h"

namespace zelvo {

enum class PaymentFlowState { idle, submitting, awaitingPayment, success, error };

// "BTC", "ETH", "USDT", "XMR", in this order.
const std::vector<std::string>& defaultCryptoCurrencies();

class PaymentsStore : public Singleton<PaymentsStore> {
public:
    static std::unique_ptr<PaymentsStore> createDefault(AppContext& context);

    PaymentsStore() = default;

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

private:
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
};

}  // namespace zelvo
