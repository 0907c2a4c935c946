#include "app/billing/payments/payments_store.h"

namespace zelvo {

const std::vector<std::string>& defaultCryptoCurrencies() {
    static const std::vector<std::string> codes = {"BTC", "ETH", "USDT", "XMR"};
    return codes;
}

std::unique_ptr<PaymentsStore> PaymentsStore::createDefault(AppContext&) { return std::make_unique<PaymentsStore>(); }

void PaymentsStore::resetFlow() {
    flowState_.set(PaymentFlowState::idle);
    errorText_.set(std::nullopt);
    depositId_.set(std::nullopt);
    paymentUrl_.set(std::nullopt);
    qrCode_.set(std::nullopt);
}

void PaymentsStore::reset() {
    ++generation_;
    resetFlow();
    account_.set(std::nullopt);
    deposits_.set({});
    transactions_.set({});
    cardBinding_.set(std::nullopt);
    errorText_.set(std::nullopt);
    accountLoading_.set(false);
    depositsLoading_.set(false);
}

}  // namespace zelvo
