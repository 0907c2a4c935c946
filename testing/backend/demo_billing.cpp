/*
 * Keeps one wallet in memory and answers the payment, plan purchase, traffic package and channel
 * reward calls of the demo backend from it. installDemoBilling creates the wallet, registers a
 * handler for each call and returns the wallet, which the handlers share through a shared_ptr; the
 * free functions let other code read, credit or charge the same money. Amounts are counted in
 * whole kopecks and become ruble text only in replies and stored records. A balance change goes
 * through addTransaction, so the balance stays the sum of the listed transactions. The wallet's
 * mutex guards this state and is not recursive, so code that already holds it must use the members
 * directly and not the functions that lock it themselves.
 */
#include "testing/backend/demo_billing.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "app/api/schema/paymentgateway.pb.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_billing.pb.h"
#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

// One day in seconds, the unit of the Unix times below.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Wall-clock time in whole seconds, so the values fit the *_at_unix fields of the replies.
std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Kopecks as the gateway writes rubles: "-299.00".
std::string rubles(std::int64_t kopecks) {
    char text[32];
    // The sign is printed apart from the digits because integer division would lose it for small
    // debts: -50 / 100 is 0, yet the text has to be "-0.50". For -29900 the parts are "-", 299 and
    // 00.
    const std::int64_t magnitude = kopecks < 0 ? -kopecks : kopecks;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", kopecks < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
    return text;
}

// "500", "500.5", "500.00" as kopecks; none for anything else or a value that is not positive.
std::optional<std::int64_t> kopecksOf(const std::string& text) {
    // Parsed by hand in integers, so no rounding of a floating-point value can shift a kopeck.
    std::int64_t whole = 0;
    std::size_t i = 0;
    // At most 12 digits are taken, which keeps whole * 100 far inside 64 bits. A 13th digit stays
    // unread and makes the length check below refuse the text.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 12; ++i) whole = whole * 10 + (text[i] - '0');
    // No leading digit means no amount: this turns away empty text, "-5" and ".50".
    if (i == 0) return std::nullopt;
    std::int64_t cents = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 2; ++i, ++digits)
            cents = cents * 10 + (text[i] - '0');
        // A single digit after the point means tens of kopecks: "500.5" gives cents 5, then 50,
        // and a total of 50050.
        if (digits == 1) cents *= 10;
    }
    // Whatever is left over refuses the whole text, so "500.005" fails on its third decimal and
    // "500 RUB" on the space.
    if (i != text.size()) return std::nullopt;
    const std::int64_t total = whole * 100 + cents;
    if (total <= 0) return std::nullopt;
    return total;
}

// A gRPC status error rather than a reply with success=false, which is how the handlers below
// report business refusals. Reply cannot be deduced from arguments, so callers name it.
template <class Reply>
FakeReply<Reply> unauthenticated() {
    return FakeReply<Reply>::error(grpc::StatusCode::UNAUTHENTICATED, "invalid or expired access token");
}

}  // namespace

// The shared state behind the billing calls. Its members are open to the functions of this file,
// which take the mutex around their work; addTransaction and addDeposit do not lock and expect the
// caller to hold it, while createDeposit locks for itself. The constructor needs no lock, as
// nobody else can see the wallet yet.
class DemoWallet {
public:
    // Fills in a history relative to the current time, so the entries keep the same age on each
    // run. The member initializers below run before this body, so balance starts from 0 and nextId
    // from 1 when the first transaction is added.
    DemoWallet() {
        const std::int64_t now = nowUnix();
        // Oldest first here; the gateway lists the newest first. Together they make the 350 rubles.
        addTransaction("deposit", 50000, "card", "balance_topup", now - 40 * kDay);
        // Ten minutes after the deposit that pays for it. In kopecks the balance runs 50000,
        // 20100, 30100, 50100, 35100, 25200, 35000, so it does not dip below zero at any point of
        // the history.
        addTransaction("subscription_purchase", -29900, "", "subscription_purchase", now - 40 * kDay + 600);
        addTransaction("promo_code", 10000, "admin", "promo_code", now - 33 * kDay);
        addTransaction("deposit", 20000, "crypto", "balance_topup", now - 25 * kDay);
        addTransaction("traffic_package", -15000, "", "xray_traffic_package_purchase", now - 18 * kDay);
        addTransaction("extra_device_seat", -9900, "", "extra_device_seat", now - 12 * kDay);
        addTransaction("refund", 9800, "", "device_seat_refund", now - 11 * kDay);
        // The two deposits match the deposit transactions above in amount and time. They are
        // records only: addDeposit leaves the balance alone, so the money is not counted twice.
        addDeposit("dep-demo-1", "card", "fiat", "succeeded", 50000, "", now - 40 * kDay);
        addDeposit("dep-demo-2", "crypto", "crypto", "succeeded", 20000, "TRC20", now - 25 * kDay);
    }

    // Guards the members below once the handlers are registered.
    std::mutex mutex;
    std::string checkoutLink = kDemoCheckoutLink;
    // In kopecks. Changed by addTransaction alone, which keeps it equal to the sum of the
    // transactions.
    std::int64_t balance = 0;
    std::vector<paymentgateway::AccountTransactionInfo> transactions;  // oldest first
    std::vector<paymentgateway::DepositInfo> deposits;                 // oldest first
    // Answers already given, so that a repeated request with the same idempotency key gets the
    // first answer back and is not charged again. Requests with an empty key are not stored.
    std::map<std::string, usermanager::PurchaseSubscriptionWithBalanceResponse> planPurchases;  // by key
    std::map<std::string, PurchaseTrafficPackageWithBalanceResponse> packagePurchases;          // by key
    std::uint64_t trafficBought = 0;  // bytes
    bool promoRedeemed = false;
    bool rewardClaimed = false;
    // One counter for transactions and new deposits. The seven transactions of the constructor use
    // 1 to 7, so the next id drawn is 8.
    int nextId = 1;

    // Records a movement and applies it to the balance in one step. kopecks is signed: positive
    // adds money, negative takes it. Nothing here checks for sufficient funds, so a caller that
    // charges must compare with the balance first, under the same lock.
    void addTransaction(const char* kind, std::int64_t kopecks, const char* provider, const char* reason,
                        std::int64_t at) {
        paymentgateway::AccountTransactionInfo tx;
        tx.set_id("tx-demo-" + std::to_string(nextId++));
        tx.set_kind(kind);
        tx.set_amount_rub(rubles(kopecks));
        tx.set_provider(provider);
        tx.set_reason(reason);
        tx.set_created_at_unix(at);
        transactions.push_back(tx);
        balance += kopecks;
    }

    // Stores the record and returns a reference to it inside the vector. The reference holds only
    // until the next deposit is added, since growth may move the elements, so use it while the
    // lock is still held.
    paymentgateway::DepositInfo& addDeposit(const std::string& id, const char* provider, const char* kind,
                                            const char* status, std::int64_t kopecks, const std::string& network,
                                            std::int64_t at) {
        paymentgateway::DepositInfo deposit;
        deposit.set_deposit_id(id);
        deposit.set_provider(provider);
        deposit.set_kind(kind);
        deposit.set_status(status);
        deposit.set_amount_requested_rub(rubles(kopecks));
        // The final amount is known only for a completed deposit; a pending one leaves the field
        // unset. Wrapping status in std::string compares the characters and not the pointers.
        if (std::string(status) == "succeeded") deposit.set_amount_final_rub(rubles(kopecks));
        deposit.set_network(network);
        deposit.set_created_at_unix(at);
        deposit.set_updated_at_unix(at);
        deposits.push_back(deposit);
        return deposits.back();
    }

    // A pending deposit with its checkout link; refused for an amount that is not a positive sum.
    paymentgateway::InitDepositResponse createDeposit(const std::string& amount, const char* kind,
                                                      const std::string& network) {
        paymentgateway::InitDepositResponse answer;
        // Parsed before the lock is taken, so a bad amount draws no id and leaves the wallet
        // unchanged.
        const auto kopecks = kopecksOf(amount);
        if (!kopecks) {
            answer.set_success(false);
            answer.set_error_code("invalid_amount");
            answer.set_message("invalid amount");
            return answer;
        }
        std::lock_guard lock(mutex);
        // The offset of 100 keeps new ids clear of dep-demo-1 and dep-demo-2: with nextId at 8 the
        // first deposit becomes "dep-demo-108".
        const std::string id = "dep-demo-" + std::to_string(nextId++ + 100);
        // kind serves as the provider too. The balance does not move here, because the deposit is
        // only pending.
        auto& deposit = addDeposit(id, kind, kind, "pending", *kopecks, network, nowUnix());
        deposit.set_payment_url(checkoutLink + "?deposit=" + id);
        // Only crypto deposits carry a QR text, for example
        // "TRC20:demo-wallet-address?amount=500.00". For other kinds the field stays empty and is
        // copied as such into the answer.
        if (std::string(kind) == "crypto") deposit.set_qr_code(network + ":demo-wallet-address?amount=" + rubles(*kopecks));
        answer.set_success(true);
        answer.set_deposit_id(id);
        answer.set_payment_url(deposit.payment_url());
        answer.set_qr_code(deposit.qr_code());
        return answer;
    }
};

// The cast is needed to lock the mutex through a const reference; the balance itself is only read.
// Do not call this while holding the mutex, as the second lock would deadlock.
std::string demoBalanceText(const DemoWallet& wallet) {
    auto& shared = const_cast<DemoWallet&>(wallet);
    std::lock_guard lock(shared.mutex);
    return rubles(shared.balance);
}

// Adds the sum as a transaction and returns the new balance as text, both under one lock, so the
// text belongs to this very credit even when other calls run alongside.
std::string creditDemoWallet(DemoWallet& wallet, std::int64_t kopecks, const char* kind, const char* provider,
                             const char* reason) {
    std::lock_guard lock(wallet.mutex);
    wallet.addTransaction(kind, kopecks, provider, reason, nowUnix());
    return rubles(wallet.balance);
}

std::uint64_t demoTrafficBought(const DemoWallet& wallet) {
    auto& shared = const_cast<DemoWallet&>(wallet);
    std::lock_guard lock(shared.mutex);
    return shared.trafficBought;
}

// kopecks is the positive price; it is negated only when recorded. Check and charge share one
// lock, so two calls cannot both spend the same money. With 35000 in the wallet a price of 29900
// gives "350.00" before and "51.00" after; a price of 40000 records nothing and both texts stay
// "350.00".
DemoCharge chargeDemoWallet(DemoWallet& wallet, std::int64_t kopecks, const char* kind, const char* reason) {
    std::lock_guard lock(wallet.mutex);
    DemoCharge charge;
    charge.balanceBefore = rubles(wallet.balance);
    // A price equal to the balance is accepted and leaves exactly zero.
    if (wallet.balance >= kopecks) {
        wallet.addTransaction(kind, -kopecks, "", reason, nowUnix());
        charge.charged = true;
    }
    charge.balanceAfter = rubles(wallet.balance);
    return charge;
}

// signedIn decides for each call whether it belongs to the demo session. The handlers keep their
// own copies of it, of the wallet pointer and of the catalogue parts they need, so the catalogue
// argument need not outlive this function.
std::shared_ptr<DemoWallet> installDemoBilling(FakeBackend& backend, std::function<bool(const FakeGrpcCall&)> signedIn,
                                               DemoBillingCatalogue catalogue) {
    using namespace paymentgateway;
    auto wallet = std::make_shared<DemoWallet>();
    // Set before any handler is registered, so no lock is needed.
    wallet->checkoutLink = catalogue.checkoutLink;
    // Registers a call of the demo session; anyone else is answered UNAUTHENTICATED.
    auto forSession = [&backend, signedIn]<class Request, class Reply>(
                          const char* service, const char* call, std::function<Reply(const Request&)> answer) {
        backend.on<Request, Reply>(service, call,
                                   [signedIn, answer](const Request& request, const FakeGrpcCall& c) -> FakeReply<Reply> {
                                       // Checked before answer runs, so a call without the session
                                       // cannot touch the wallet.
                                       if (!signedIn(c)) return unauthenticated<Reply>();
                                       return answer(request);
                                   });
    };

    // Registered directly on the backend and not through forSession, so it answers without a
    // session.
    backend.on<PaymentGatewayStatusRequest, PaymentGatewayStatusResponse>(kPaymentGateway, "GetStatus",
                                                                          [](const auto&, const auto&) {
                                                                              PaymentGatewayStatusResponse status;
                                                                              status.set_success(true);
                                                                              status.set_service("paymentgateway");
                                                                              return status;
                                                                          });
    // A fixed list that does not depend on the wallet.
    forSession.operator()<ListPaymentMethodsRequest, ListPaymentMethodsResponse>(
        kPaymentGateway, "ListPaymentMethods", [](const auto&) {
            ListPaymentMethodsResponse methods;
            methods.set_success(true);
            auto* card = methods.add_methods();
            card->set_provider("card");
            card->set_kind("fiat");
            card->set_display_name("Bank card");
            card->add_currencies("RUB");
            card->set_active(true);
            auto* crypto = methods.add_methods();
            crypto->set_provider("crypto");
            crypto->set_kind("crypto");
            crypto->set_display_name("Crypto");
            for (const char* code : {"USDT", "BTC", "ETH"}) crypto->add_currencies(code);
            crypto->add_channels("TRC20");
            crypto->add_channels("TON");
            crypto->set_active(true);
            auto* stars = methods.add_methods();
            stars->set_provider("telegram_stars");
            stars->set_kind("telegram_stars");
            stars->set_display_name("Telegram Stars");
            stars->set_active(true);
            return methods;
        });
    forSession.operator()<GetMyAccountRequest, GetMyAccountResponse>(kPaymentGateway, "GetMyAccount",
                                                                     [wallet](const auto&) {
                                                                         GetMyAccountResponse account;
                                                                         account.set_success(true);
                                                                         account.set_user_id("demo-user-1");
                                                                         account.set_account_id("acc-demo-1");
                                                                         // demoBalanceText takes the lock itself, so this
                                                                         // handler must not hold it. The total is copied from
                                                                         // this text instead of being read again, which keeps
                                                                         // the two fields equal.
                                                                         account.set_balance(demoBalanceText(*wallet));
                                                                         account.set_total_balance(account.balance());
                                                                         return account;
                                                                     });
    forSession.operator()<ListMyDepositsRequest, ListMyDepositsResponse>(
        kPaymentGateway, "ListMyDeposits", [wallet](const ListMyDepositsRequest& request) {
            ListMyDepositsResponse answer;
            answer.set_success(true);
            std::lock_guard lock(wallet->mutex);
            // A page size of zero, the protobuf default for an unset number, means 20 entries.
            // Walking the vector backwards gives the newest first.
            const std::size_t page = request.page_size() ? request.page_size() : 20;
            for (auto it = wallet->deposits.rbegin(); it != wallet->deposits.rend() && answer.deposits_size() < int(page); ++it)
                *answer.add_deposits() = *it;
            return answer;
        });
    forSession.operator()<ListMyAccountTransactionsRequest, ListMyAccountTransactionsResponse>(
        kPaymentGateway, "ListMyAccountTransactions", [wallet](const ListMyAccountTransactionsRequest& request) {
            ListMyAccountTransactionsResponse answer;
            answer.set_success(true);
            std::lock_guard lock(wallet->mutex);
            // Same rule as for deposits: zero means 20, newest first.
            const std::size_t limit = request.limit() ? request.limit() : 20;
            for (auto it = wallet->transactions.rbegin();
                 it != wallet->transactions.rend() && answer.transactions_size() < int(limit); ++it)
                *answer.add_transactions() = *it;
            return answer;
        });
    forSession.operator()<PaymentGetCardBindingStatusRequest, PaymentGetCardBindingStatusResponse>(
        kPaymentGateway, "GetCardBindingStatus", [](const auto&) {
            PaymentGetCardBindingStatusResponse card;
            card.set_success(true);
            card.set_card_bound(false);
            return card;
        });
    forSession.operator()<InitFiatDepositRequest, InitDepositResponse>(
        kPaymentGateway, "InitFiatDeposit",
        [wallet](const InitFiatDepositRequest& request) { return wallet->createDeposit(request.amount_rub(), "fiat", ""); });
    forSession.operator()<InitCryptoDepositRequest, InitDepositResponse>(
        kPaymentGateway, "InitCryptoDeposit", [wallet](const InitCryptoDepositRequest& request) {
            return wallet->createDeposit(request.amount_rub(), "crypto", request.network());
        });
    forSession.operator()<InitDepositRequest, InitDepositResponse>(
        kPaymentGateway, "InitDeposit", [wallet](const InitDepositRequest& request) {
            // The part present in the request picks the kind, stars being tested before crypto.
            // With neither present the deposit is a fiat one.
            if (request.has_telegram_stars()) return wallet->createDeposit(request.amount_rub(), "telegram_stars", "");
            if (request.has_crypto()) return wallet->createDeposit(request.amount_rub(), "crypto", request.crypto().network());
            return wallet->createDeposit(request.amount_rub(), "fiat", "");
        });
    forSession.operator()<ApplyPromoCodeRequest, ApplyPromoCodeResponse>(
        kPaymentGateway, "ApplyPromoCode", [wallet](const ApplyPromoCodeRequest& request) {
            ApplyPromoCodeResponse answer;
            // Refused before the lock, since nothing in the wallet is needed. An empty code and a
            // wrong one get different error codes.
            if (request.code() != kDemoPromoCode) {
                answer.set_success(false);
                answer.set_error_code(request.code().empty() ? "promo_code_required" : "promo_code_invalid");
                return answer;
            }
            std::lock_guard lock(wallet->mutex);
            answer.set_success(true);
            answer.set_code(request.code());
            answer.set_balance_before(rubles(wallet->balance));
            // The flag is tested and set under one lock, so the bonus is credited once however
            // many calls arrive. The first use on a balance of 350.00 answers applied with
            // "450.00" after; a repeat still succeeds, but with already_redeemed and equal
            // balances before and after.
            if (wallet->promoRedeemed) {
                answer.set_already_redeemed(true);
            } else {
                wallet->promoRedeemed = true;
                wallet->addTransaction("promo_code", 10000, "admin", "promo_code", nowUnix());
                answer.set_applied(true);
                answer.set_amount_rub(rubles(10000));
            }
            answer.set_balance_after(rubles(wallet->balance));
            return answer;
        });

    forSession.operator()<usermanager::PurchaseSubscriptionWithBalanceRequest,
                          usermanager::PurchaseSubscriptionWithBalanceResponse>(
        kUserManager, "PurchaseSubscriptionWithBalance",
        [wallet, plans = catalogue.plans](const usermanager::PurchaseSubscriptionWithBalanceRequest& request) {
            std::lock_guard lock(wallet->mutex);
            // A known key returns the stored answer before plan or balance is looked at, even if
            // the request now names another plan. An empty key finds nothing, because such answers
            // are not stored.
            if (auto seen = wallet->planPurchases.find(request.idempotency_key()); seen != wallet->planPurchases.end())
                return seen->second;
            usermanager::PurchaseSubscriptionWithBalanceResponse answer;
            const auto plan = plans.find(request.subscription_id());
            if (plan == plans.end()) {
                answer.set_success(false);
                answer.set_error_code("subscription_not_found");
                answer.set_message("subscription not found");
                return answer;
            }
            // The catalogue holds whole rubles and the wallet kopecks: a plan of 299 rubles costs
            // 29900.
            const std::int64_t price = plan->second.priceRub * 100;
            answer.set_balance_before(rubles(wallet->balance));
            if (wallet->balance < price) {
                answer.set_success(false);
                answer.set_insufficient_funds(true);
                answer.set_error_code("insufficient_funds");
                answer.set_message("insufficient funds");
            } else {
                wallet->addTransaction("subscription_purchase", -price, "", "subscription_purchase", nowUnix());
                answer.set_success(true);
                answer.set_user_id("demo-user-1");
                answer.set_subscription_id(request.subscription_id());
                answer.set_starts_at_unix(nowUnix());
                // Counted from now: 30 days add 2592000 seconds.
                answer.set_expires_at_unix(nowUnix() + plan->second.durationDays * kDay);
            }
            answer.set_balance_after(rubles(wallet->balance));
            // A refusal for lack of funds is stored as well, so trying again after a top-up takes
            // a new key. The unknown-plan answer returned earlier and is not kept.
            if (!request.idempotency_key().empty()) wallet->planPurchases[request.idempotency_key()] = answer;
            return answer;
        });
    // Follows the plan purchase step for step, with its own map of keys, so the same key used for
    // a plan and for a package does not collide.
    forSession.operator()<PurchaseTrafficPackageWithBalanceRequest, PurchaseTrafficPackageWithBalanceResponse>(
        kXrayManager, "PurchaseTrafficPackageWithBalance",
        [wallet, packages = catalogue.packages,
         trafficBefore = catalogue.trafficBalanceBytes](const PurchaseTrafficPackageWithBalanceRequest& request) {
            std::lock_guard lock(wallet->mutex);
            if (auto seen = wallet->packagePurchases.find(request.idempotency_key());
                seen != wallet->packagePurchases.end())
                return seen->second;
            PurchaseTrafficPackageWithBalanceResponse answer;
            const auto package = packages.find(request.package_id());
            if (package == packages.end()) {
                answer.set_success(false);
                answer.set_error_code("traffic_package_not_found");
                answer.set_message("traffic package not found");
                return answer;
            }
            const std::int64_t price = package->second.price_rub() * 100;
            answer.set_balance_before(rubles(wallet->balance));
            if (wallet->balance < price) {
                answer.set_success(false);
                answer.set_insufficient_funds(true);
                answer.set_error_code("insufficient_funds");
                answer.set_message("insufficient funds");
            } else {
                wallet->addTransaction("traffic_package", -price, "", "xray_traffic_package_purchase", nowUnix());
                // Counted up across purchases, and read from outside through demoTrafficBought.
                wallet->trafficBought += package->second.credited_bytes();
                answer.set_success(true);
                *answer.mutable_package() = package->second;
                // The catalogue's starting traffic plus all bought so far: from 500 bytes, two
                // packages of 1000 credited bytes answer 1500 and then 2500.
                answer.set_traffic_balance_bytes(trafficBefore + wallet->trafficBought);
            }
            answer.set_balance_after(rubles(wallet->balance));
            if (!request.idempotency_key().empty()) wallet->packagePurchases[request.idempotency_key()] = answer;
            return answer;
        });
    forSession.operator()<usermanager::ClaimChannelSubscriptionRewardRequest,
                          usermanager::ClaimChannelSubscriptionRewardResponse>(
        kUserManager, "ClaimChannelSubscriptionReward", [wallet](const auto&) {
            usermanager::ClaimChannelSubscriptionRewardResponse answer;
            std::lock_guard lock(wallet->mutex);
            // The reward can be claimed once in the wallet's lifetime. It adds no transaction, so
            // the balance stays as it was; only the flag changes, and the status call below
            // reports it.
            if (wallet->rewardClaimed) {
                answer.set_success(false);
                answer.set_error_code("channel_reward_already_claimed");
                answer.set_message("reward already claimed");
                return answer;
            }
            wallet->rewardClaimed = true;
            answer.set_success(true);
            answer.set_claimed(true);
            answer.set_extended_existing_subscription(true);
            return answer;
        });
    forSession.operator()<usermanager::GetChannelSubscriptionRewardStatusRequest,
                          usermanager::GetChannelSubscriptionRewardStatusResponse>(
        kUserManager, "GetChannelSubscriptionRewardStatus", [wallet](const auto&) {
            usermanager::GetChannelSubscriptionRewardStatusResponse status;
            std::lock_guard lock(wallet->mutex);
            status.set_success(true);
            status.set_claimed(wallet->rewardClaimed);
            return status;
        });
    // The handlers hold the same shared_ptr, so the wallet lives on as long as any of them does,
    // even if the caller drops this one.
    return wallet;
}

}  // namespace zelvo::testing
