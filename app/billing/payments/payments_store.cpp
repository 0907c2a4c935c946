/*
 * Loads balance, deposits, transactions, card binding and payment methods into the store's values,
 * and sends payments through flows that report back to it. A load notes the generation before it
 * waits and drops its answer if reset() has raised it or the store is gone. A flow goes from
 * submitting to awaitingPayment, success or error, and copies its state into the store until it is
 * dismissed. Once a deposit is accepted, the flow has the store reload the deposits and then the
 * account.
 */
#include "app/billing/payments/payments_store.h"

#include "app/api/errors/payment_errors.h"
#include "app/billing/money/money.h"
#include "app/billing/payments/billing_predicates.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr std::uint32_t kStoreTransactionsLimit = 20;

std::string failureText(const std::exception_ptr& failure) { return paymentErrorTextFor(failure).toStdString(); }

}  // namespace

// What loadPaymentMethods() falls back on when the methods can't be fetched. The list is static,
// so the reference stays valid.
const std::vector<std::string>& defaultCryptoCurrencies() {
    static const std::vector<std::string> codes = {"BTC", "ETH", "USDT", "XMR"};
    return codes;
}

std::unique_ptr<PaymentsStore> PaymentsStore::createDefault(AppContext&) {
    return std::make_unique<PaymentsStore>(PaymentGatewayApi::instance());
}

PaymentsStore::PaymentsStore(PaymentGatewayApi& gateway) : repository_(gateway) {}

// A flow has to be owned by a shared_ptr, because runPayment() calls shared_from_this() to keep it
// alive.
std::shared_ptr<PaymentFlow> PaymentsStore::newFlow() {
    return std::make_shared<PaymentFlow>(PaymentFlow::Token{}, *this);
}

void PaymentsStore::reset() {
    // Loads and payments still waiting compare this number with the one they noted. With 3 noted
    // and 4 here, their answers are dropped and can't fill the values cleared below.
    ++generation_;
    flowState_.set(PaymentFlowState::idle);
    // With no source, an older flow that is dismissed or destroyed later leaves the store's state
    // alone.
    flowStateSource_ = nullptr;
    account_.set(std::nullopt);
    deposits_.set({});
    transactions_.set({});
    cardBinding_.set(std::nullopt);
    errorText_.set(std::nullopt);
    // A load dropped by the new generation returns before it clears its loading flag, so the flags
    // have to be cleared here.
    accountLoading_.set(false);
    depositsLoading_.set(false);
}

// ---- loads ---------------------------------------------------------------------------------------

QCoro::Task<> PaymentsStore::refreshAll() {
    // QCoro tasks start running when called, so the five loads are under way together and the
    // awaits below only wait for them to end.
    auto account = refreshAccount();
    auto deposits = loadDeposits();
    auto transactions = loadTransactions(kStoreTransactionsLimit);
    auto card = loadCardBinding();
    auto methods = loadPaymentMethods();
    co_await std::move(account);
    co_await std::move(deposits);
    co_await std::move(transactions);
    co_await std::move(card);
    co_await std::move(methods);
}

QCoro::Task<> PaymentsStore::refreshAccount() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    accountLoading_.set(true);
    auto fetching = repository_.getMyAccount();
    auto answer = co_await settle(std::move(fetching));
    // The token is tested first, since generation_ is itself a member and can't be read once the
    // store is gone.
    if (!alive || generation_ != generation) co_return;
    if (answer.ok()) {
        account_.set(accountBalanceFromResponse(answer.value()));
        errorText_.set(std::nullopt);
    } else {
        // A failed load clears the balance instead of leaving an old amount beside the error text.
        account_.set(std::nullopt);
        errorText_.set(failureText(answer.error()));
    }
    accountLoading_.set(false);
}

QCoro::Task<> PaymentsStore::loadDeposits() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    depositsLoading_.set(true);
    auto fetching = repository_.listMyDeposits();
    auto answer = co_await settle(std::move(fetching));
    if (!alive || generation_ != generation) co_return;
    if (answer.ok()) {
        deposits_.set(depositsOf(answer.value()));
        errorText_.set(std::nullopt);
    } else {
        deposits_.set({});
        errorText_.set(failureText(answer.error()));
    }
    // Reached only while the generation still holds, so a load from before a reset can't switch
    // off the flag of one started after it.
    depositsLoading_.set(false);
}

QCoro::Task<> PaymentsStore::loadTransactions(std::uint32_t limit) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto fetching = repository_.listMyAccountTransactions(limit);
    auto answer = co_await settle(std::move(fetching));
    if (!alive || generation_ != generation) co_return;
    if (answer.ok()) {
        transactions_.set(accountTransactionsOf(answer.value()));
        errorText_.set(std::nullopt);
    } else {
        transactions_.set({});
        errorText_.set(failureText(answer.error()));
    }
}

QCoro::Task<> PaymentsStore::loadCardBinding() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto fetching = repository_.getCardBindingStatus();
    auto answer = co_await settle(std::move(fetching));
    if (!alive || generation_ != generation) co_return;
    if (answer.ok()) {
        cardBinding_.set(cardBindingStatusFromResponse(answer.value()));
        errorText_.set(std::nullopt);
    } else {
        cardBinding_.set(std::nullopt);
        errorText_.set(failureText(answer.error()));
    }
}

QCoro::Task<> PaymentsStore::loadPaymentMethods() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    // The status answer itself is not used, but a failure of that call fails the whole listing and
    // leads to the fallback below. The store can go away between the two calls, so the token is
    // checked before repository_ is touched again.
    auto listing = [this, alive]() -> QCoro::Task<paymentgateway::ListPaymentMethodsResponse> {
        auto status = repository_.getStatus();
        co_await std::move(status);
        if (!alive) throw StateError("the payments store is gone");
        auto methods = repository_.listPaymentMethods();
        co_return co_await std::move(methods);
    };
    auto answer = co_await settle(listing);
    if (!alive || generation_ != generation) co_return;
    if (!answer.ok()) {
        // This failure leaves errorText_ as it was: the default currencies stand in and the method
        // list is emptied. A successful answer without active crypto methods gives an empty
        // currency list instead, not the defaults.
        cryptoCurrencies_.set(defaultCryptoCurrencies());
        paymentMethods_.set({});
        co_return;
    }
    std::vector<PaymentMethod> active;
    for (const auto& info : answer.value().methods()) {
        PaymentMethod method = paymentMethodFromInfo(info);
        if (method.active) active.push_back(std::move(method));
    }
    // The currencies are read before the list is moved away on the next line.
    cryptoCurrencies_.set(cryptoCurrenciesFromMethods(active));
    paymentMethods_.set(std::move(active));
}

// ---- payments ------------------------------------------------------------------------------------

PaymentFlow::PaymentFlow(Token, PaymentsStore& store) : store_(store), storeAlive_(store.alive_.token()) {}

// The store holds a plain pointer to its source flow, so a flow that is still the source must
// withdraw it before it goes. The token comes first because the store may have gone earlier.
PaymentFlow::~PaymentFlow() {
    if (storeAlive_ && store_.flowStateSource_ == this) store_.flowStateSource_ = nullptr;
}

// The flow's own state always changes. The store's follows only while it lives and the flow is not
// dismissed, and the last flow to write becomes the source.
void PaymentFlow::setState(PaymentFlowState state) {
    flowState_.set(state);
    if (!storeAlive_ || dismissed_) return;
    store_.flowState_.set(state);
    store_.flowStateSource_ = this;
}

// The flag is set before anything else, so a payment still running can finish without writing its
// state to the store. The store goes back to idle only if this flow set its state last; another
// flow's state stays.
void PaymentFlow::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    if (!storeAlive_ || store_.flowStateSource_ != this) return;
    store_.flowStateSource_ = nullptr;
    store_.flowState_.set(PaymentFlowState::idle);
}

void PaymentFlow::reset() {
    // A payment still waiting for its answer finds a newer attempt number and drops that answer.
    ++attempt_;
    // Forgetting the payment in flight lets the same one be sent again at once instead of waiting
    // for the old answer.
    inFlight_.reset();
    setState(PaymentFlowState::idle);
    errorText_.set(std::nullopt);
    depositId_.set(std::nullopt);
    paymentUrl_.set(std::nullopt);
    qrCode_.set(std::nullopt);
}

QCoro::Task<> PaymentFlow::topUpByCard(std::string amount) {
    // The amount is normalized before it enters the key, so two spellings that normalize alike
    // count as the same payment.
    const std::string amountRub = normalizeMoneyAmount(amount);
    PaymentsRepository& repository = store_.repository_;
    DepositRequest request{"fiat " + amountRub, [&repository, amountRub] { return repository.initFiatDeposit(amountRub); }};
    auto paying = submitPayment(std::move(request));
    co_await std::move(paying);
}

QCoro::Task<> PaymentFlow::topUpByCrypto(std::string amount, std::string network) {
    // The network is part of the key too: the same amount on another network is a new payment, not
    // a repeat.
    const std::string amountRub = normalizeMoneyAmount(amount);
    PaymentsRepository& repository = store_.repository_;
    DepositRequest request{"crypto " + amountRub + " " + network, [&repository, amountRub, network] {
                               return repository.initCryptoDeposit(amountRub, network);
                           }};
    auto paying = submitPayment(std::move(request));
    co_await std::move(paying);
}

QCoro::Task<> PaymentFlow::createDeposit(std::string amount, std::string purpose, std::optional<std::string> subscriptionId,
                                         std::optional<std::string> network, bool telegramStars) {
    const std::string amountRub = normalizeMoneyAmount(amount);
    // The key must be built before the lambda below moves its parts away. For a normalized amount
    // "500", purpose "topup", no plan, no network and stars, it reads "deposit 500 purpose=topup
    // plan=- network=- stars".
    std::string key = "deposit " + amountRub + " purpose=" + purpose + " plan=" + subscriptionId.value_or("-") +
                      " network=" + network.value_or("-") + (telegramStars ? " stars" : "");
    PaymentsRepository& repository = store_.repository_;
    DepositRequest request{std::move(key), [&repository, amountRub, purpose = std::move(purpose),
                                            subscriptionId = std::move(subscriptionId), network = std::move(network),
                                            telegramStars] {
                               return repository.initDeposit(amountRub, network, purpose, subscriptionId, telegramStars);
                           }};
    auto paying = submitPayment(std::move(request));
    co_await std::move(paying);
}

QCoro::Task<> PaymentFlow::payTrafficPackage(std::optional<std::string> network, TrafficPackageView package,
                                             bool telegramStars) {
    // The price is in the key, so the same package at a changed price is sent as a new payment.
    std::string key = "package " + package.packageId + " " + std::to_string(package.priceRub) +
                      " network=" + network.value_or("-") + (telegramStars ? " stars" : "");
    PaymentsRepository& repository = store_.repository_;
    DepositRequest request{std::move(key), [&repository, network = std::move(network), package = std::move(package),
                                            telegramStars] {
                               return repository.initTrafficPackageDeposit(network, package, telegramStars);
                           }};
    auto paying = submitPayment(std::move(request));
    co_await std::move(paying);
}

QCoro::Task<> PaymentFlow::submitPayment(DepositRequest request) {
    // A second tap on the same button while its deposit is being sent would pay twice: it waits for
    // that answer instead.
    if (inFlight_ && inFlight_->key == request.key && !inFlight_->answered.isDone()) {
        // The future is copied because inFlight_ may be cleared or replaced during the wait.
        const SharedFuture<void> answered = inFlight_->answered;
        co_await answered;
        co_return;
    }
    // A payment with another key doesn't wait: it takes the next number, and the answer to the
    // older one is then dropped.
    const std::uint64_t attempt = ++attempt_;
    Completer<void> answered;
    inFlight_ = InFlight{attempt, request.key, answered.future()};
    // The store's generation is read here, before the first wait, so a reset at any time during
    // sending is noticed.
    auto running = runPayment(attempt, store_.generation_, std::move(request), answered);
    co_await std::move(running);
}

QCoro::Task<> PaymentFlow::runPayment(std::uint64_t attempt, std::uint64_t generation, DepositRequest request,
                                      Completer<void> answered) {
    // Held until the end: the sheet may be gone before the answer comes.
    const std::shared_ptr<PaymentFlow> self = shared_from_this();
    const auto storeAlive = store_.alive_.token();
    setState(PaymentFlowState::submitting);
    errorText_.set(std::nullopt);
    auto answer = co_await settle(std::move(request.send));
    // The guard ends with the answer, whatever becomes of it, before the reloads.
    const auto endGuard = [this, attempt, &answered] {
        // An older payment must not clear a newer one's entry: when attempt 1 ends while attempt 2
        // is in flight, the entry stays, but those waiting on attempt 1 are still released.
        if (inFlight_ && inFlight_->attempt == attempt) inFlight_.reset();
        answered.setValue();
    };
    // A reset meanwhile (this sheet's, or a sign-out or another account), or a newer payment of this
    // sheet: the answer belongs to nobody now.
    if (!storeAlive || store_.generation_ != generation || attempt_ != attempt) {
        endGuard();
        co_return;
    }
    if (!answer.ok()) {
        // The text is set before the state, so whoever reacts to the error state finds it in
        // place.
        errorText_.set(failureText(answer.error()));
        setState(PaymentFlowState::error);
        endGuard();
        co_return;
    }
    const auto& deposit = answer.value();
    depositId_.set(deposit.deposit_id());
    paymentUrl_.set(deposit.payment_url());
    qrCode_.set(deposit.qr_code());
    // A payment link or a QR code means the money is still to be paid elsewhere; with both empty
    // the deposit counts as a success at once.
    const bool payOutside = !deposit.payment_url().empty() || !deposit.qr_code().empty();
    setState(payOutside ? PaymentFlowState::awaitingPayment : PaymentFlowState::success);
    endGuard();
    auto deposits = store_.loadDeposits();
    co_await std::move(deposits);
    // The store may have gone during the reload of the deposits, and the account is reloaded only
    // after it.
    if (!storeAlive) co_return;
    auto account = store_.refreshAccount();
    co_await std::move(account);
}

QCoro::Task<PromoCodeResult> PaymentsStore::applyPromoCode(std::string code) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto applying = repository_.applyPromoCode(trimmed(code), "");
    // This call is not settled, so a failure goes to the caller as an exception and nothing is
    // reloaded.
    const paymentgateway::ApplyPromoCodeResponse answer = co_await std::move(applying);
    PromoCodeResult result = promoCodeResultFromResponse(answer);
    if (!alive) co_return result;
    // The balance after the code belongs to the account that applied it, not to one signed in since.
    const auto& held = account_.value();
    // The new balance is put in at once, ahead of the reload, and only when an account is held to
    // take the ids from. A blank balance leaves the old one until the reload answers.
    if (generation_ == generation && held && !trim(answer.balance_after()).empty())
        account_.set(AccountBalance{held->userId, held->accountId, answer.balance_after()});
    // Both reloads are started before either is awaited, and each notes the generation current
    // now, even if it changed while the code was being applied.
    auto account = refreshAccount();
    auto transactions = loadTransactions(kStoreTransactionsLimit);
    co_await std::move(account);
    co_await std::move(transactions);
    co_return result;
}

QCoro::Task<> refreshBillingAccount() {
    auto refreshing = PaymentsStore::instance().refreshAccount();
    co_await std::move(refreshing);
}

}  // namespace zelvo
