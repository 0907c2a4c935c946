// Writes the gateway's answers (invented deposits, history, balance and promo code) as the first
// corpus of billing_answers_fuzz, each behind its selector byte.
#include <fstream>
#include <string>

#include "app/api/facades/payment_values.h"

// Fills one response of each of the five kinds, serializes them and writes them as seed-0 to
// seed-4 into the folder given as the only argument. The position in the array matches the
// selector byte, which the fuzz target takes modulo 5 to choose the message to parse. The same
// byte divided by 8 picks the language there, so selectors 0 to 4 all start with language 0.
int main(int argc, char** argv) {
    using namespace zelvo;
    if (argc != 2) return 2;
    paymentgateway::ListMyDepositsResponse deposits;
    deposits.set_success(true);
    auto* deposit = deposits.add_deposits();
    deposit->set_deposit_id("dep-1");
    deposit->set_provider("yookassa");
    deposit->set_kind("card");
    deposit->set_status("succeeded");
    // Amounts here are deliberately not normalised: a grouping space with a decimal comma, three
    // decimals, and further down an exponent.
    deposit->set_amount_requested_rub("1 000,5");
    deposit->set_amount_final_rub("999.999");
    deposit->set_payment_url("https://pay.example.com/checkout?order=1");
    deposit->set_created_at_unix(1767225600);
    deposit->set_updated_at_unix(-1);
    deposits.add_deposits()->set_amount_requested_rub("1e3");

    paymentgateway::ListMyAccountTransactionsResponse history;
    auto* credit = history.add_transactions();
    credit->set_kind("deposit");
    credit->set_amount_rub("250.00");
    credit->set_provider("crypto_bot");
    credit->set_reason("top_up");
    credit->set_created_at_unix(1767225600);
    auto* debit = history.add_transactions();
    debit->set_kind("subscription_purchase");
    debit->set_amount_rub("-199.90");
    debit->set_reason("plan:ZELVO_5G");
    // The largest signed 64-bit value; turning such seconds into milliseconds would not fit.
    debit->set_created_at_unix(9223372036854775807LL);

    paymentgateway::GetMyAccountResponse account;
    account.set_balance("12345678901234.567");
    // Left without fields, it serializes to nothing, so its seed is the selector byte alone.
    paymentgateway::PaymentGetCardBindingStatusResponse card;
    paymentgateway::ApplyPromoCodeResponse promo;
    promo.set_applied(true);
    promo.set_amount_rub("-0.001");

    const std::string seeds[] = {
        std::string(1, '\0') + deposits.SerializeAsString(), std::string(1, '\1') + history.SerializeAsString(),
        std::string(1, '\2') + account.SerializeAsString(),  std::string(1, '\3') + card.SerializeAsString(),
        std::string(1, '\4') + promo.SerializeAsString(),
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary) << seed;
    return 0;
}
