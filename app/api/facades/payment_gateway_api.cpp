/*
 * Builds payment-gateway requests and sends them through an ApiClient. Apart from getStatus, the
 * call methods fill a request and return the task of runChecked, which loads the stored session,
 * makes the authorized call and passes the answer to check. A refused answer leaves as a
 * PaymentError whose text comes from the errorText_ function. getStatus goes through runPlain
 * instead and hands its answer back unchecked. General deposits and traffic-package deposits share
 * one RPC and one choice of payment kind; the latter add metadata.
 */
#include "app/api/facades/payment_gateway_api.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using paymentgateway::PaymentGateway;

constexpr auto kCallTimeout = 10s;
// Given to the four calls that start a deposit; the other calls get the shorter limit of 10
// seconds.
constexpr auto kDepositTimeout = 15s;
constexpr std::uint32_t kDepositsPageSize = 20;

// The text shown for a refused payment call, in the language in effect.
std::string localisedPaymentErrorText(const std::string& errorCode, const std::string& message) {
    return paymentErrorMessage(errorCode, message).toStdString();
}

// The order of the tests is the precedence. With telegramStars true and network "abc" the request
// is for Stars and the network is dropped; with telegramStars false, "abc" gives crypto, while
// both no network and an empty one give fiat.
void setPaymentKind(paymentgateway::InitDepositRequest& request, const std::optional<std::string>& network,
                    bool telegramStars) {
    if (telegramStars) {
        // Called for its side effect: the mutable accessor creates the empty submessage and marks
        // it present. Without the call the request would name no payment kind.
        request.mutable_telegram_stars();
    } else if (network && !network->empty()) {
        request.mutable_crypto()->set_network(*network);
    } else {
        request.mutable_fiat();
    }
}

}  // namespace

// Metadata values are text, hence the conversions, and gRPC requires the keys in lower case. The
// amounts are copied from the package as they stand; nothing here checks that the purchased, gift
// and credited figures agree.
GrpcMetadata trafficPackageMetadata(const TrafficPackageView& package) {
    return {
        {"x-traffic-package-id", package.packageId},
        {"x-traffic-package-price-rub", std::to_string(package.priceRub)},
        {"x-traffic-package-purchased-gb", std::to_string(package.purchasedGb)},
        {"x-traffic-package-gift-gb", std::to_string(package.giftGb)},
        {"x-traffic-package-credited-gb", std::to_string(package.creditedGb)},
        {"x-traffic-package-credited-bytes", std::to_string(package.creditedBytes)},
    };
}

// The context is not used: the client comes from ApiClient::instance(), so this facade works with
// the same session as other users of that instance.
std::unique_ptr<PaymentGatewayApi> PaymentGatewayApi::createDefault(AppContext&) {
    return std::make_unique<PaymentGatewayApi>(ApiClient::instance(), localisedPaymentErrorText);
}

// An empty errorText is replaced by the default, because calling an empty std::function in check
// would throw std::bad_function_call in place of the PaymentError. The client is held by reference
// and must outlive this object and its running tasks.
PaymentGatewayApi::PaymentGatewayApi(ApiClient& client, PaymentErrorText errorText)
    : client_(client), errorText_(errorText ? std::move(errorText) : PaymentErrorText(localisedPaymentErrorText)) {}

// Success alone decides; the error code is not consulted, so a refusal with an empty code still
// throws. The code is kept unchanged beside the text, which lets callers branch on it without
// parsing a sentence.
template <class Reply>
void PaymentGatewayApi::check(const Reply& answer) const {
    if (!answer.success()) throw PaymentError(errorText_(answer.error_code(), answer.message()), answer.error_code());
}

// The request and the extra metadata are taken by value so that they live in the coroutine frame
// across the suspensions. The callers' local requests are gone once those methods return the task.
template <class Request, class Reply>
QCoro::Task<Reply> PaymentGatewayApi::runChecked(StubMethod<PaymentGateway, Request, Reply> method, Request request,
                                                 std::chrono::milliseconds timeout, GrpcMetadata extra) {
    // The connection is opened with the session loaded; it is shut down before the answer is checked.
    auto loading = client_.loadStoredTokens();
    // This must finish before the authorized call starts, since that call relies on the session in
    // the client. A failure here ends the task before anything is sent to the gateway.
    co_await std::move(loading);
    auto calling = client_.runAuthorized<PaymentGateway>(method, std::move(request), timeout, std::move(extra));
    // An exception from the call itself leaves from here unchanged, so a PaymentError out of check
    // means that the gateway did answer and refused.
    Reply answer = co_await std::move(calling);
    check(answer);
    co_return answer;
}

// The same test as in runChecked, for a deposit answer the caller already holds. The answer is
// taken by value and handed back, so the call can be wrapped around an expression.
paymentgateway::InitDepositResponse PaymentGatewayApi::ensureDepositSucceeded(
    paymentgateway::InitDepositResponse answer) const {
    check(answer);
    return answer;
}

// The caller has to inspect the answer itself, as check is not applied. The stored session is
// still loaded first, so a failure to load it also fails this call.
QCoro::Task<paymentgateway::PaymentGatewayStatusResponse> PaymentGatewayApi::getStatus() {
    auto loading = client_.loadStoredTokens();
    co_await std::move(loading);
    auto calling = client_.runPlain<PaymentGateway>(&PaymentGateway::Stub::async::GetStatus,
                                                    paymentgateway::PaymentGatewayStatusRequest(), kCallTimeout);
    co_return co_await std::move(calling);
}

QCoro::Task<paymentgateway::GetMyAccountResponse> PaymentGatewayApi::getMyAccount() {
    return runChecked(&PaymentGateway::Stub::async::GetMyAccount, paymentgateway::GetMyAccountRequest(), kCallTimeout);
}

QCoro::Task<paymentgateway::ListPaymentMethodsResponse> PaymentGatewayApi::listPaymentMethods() {
    paymentgateway::ListPaymentMethodsRequest request;
    request.set_channel("");
    return runChecked(&PaymentGateway::Stub::async::ListPaymentMethods, std::move(request), kCallTimeout);
}

// The limit is sent without a range check, 0 included.
QCoro::Task<paymentgateway::ListMyAccountTransactionsResponse> PaymentGatewayApi::listMyAccountTransactions(
    std::uint32_t limit) {
    paymentgateway::ListMyAccountTransactionsRequest request;
    request.set_limit(limit);
    return runChecked(&PaymentGateway::Stub::async::ListMyAccountTransactions, std::move(request), kCallTimeout);
}

// The code is sent exactly as given, with no trimming or change of case. A refusal such as
// "promo_code_invalid" arrives as a PaymentError, not as a result.
QCoro::Task<paymentgateway::ApplyPromoCodeResponse> PaymentGatewayApi::applyPromoCode(std::string code,
                                                                                     std::string subscriptionId) {
    paymentgateway::ApplyPromoCodeRequest request;
    request.set_code(std::move(code));
    request.set_subscription_id(std::move(subscriptionId));
    return runChecked(&PaymentGateway::Stub::async::ApplyPromoCode, std::move(request), kCallTimeout);
}

QCoro::Task<paymentgateway::ListMyDepositsResponse> PaymentGatewayApi::listMyDeposits() {
    paymentgateway::ListMyDepositsRequest request;
    // One page of 20 is requested and no further page is fetched, so the result need not be the
    // full history.
    request.set_page_size(kDepositsPageSize);
    return runChecked(&PaymentGateway::Stub::async::ListMyDeposits, std::move(request), kCallTimeout);
}

QCoro::Task<paymentgateway::PaymentGetCardBindingStatusResponse> PaymentGatewayApi::getCardBindingStatus() {
    return runChecked(&PaymentGateway::Stub::async::GetCardBindingStatus,
                      paymentgateway::PaymentGetCardBindingStatusRequest(), kCallTimeout);
}

QCoro::Task<paymentgateway::InitDepositResponse> PaymentGatewayApi::initFiatDeposit(std::string amountRub) {
    paymentgateway::InitFiatDepositRequest request;
    request.set_amount_rub(std::move(amountRub));
    return runChecked(&PaymentGateway::Stub::async::InitFiatDeposit, std::move(request), kDepositTimeout);
}

QCoro::Task<paymentgateway::InitDepositResponse> PaymentGatewayApi::initCryptoDeposit(std::string amountRub,
                                                                                      std::string network) {
    paymentgateway::InitCryptoDepositRequest request;
    request.set_amount_rub(std::move(amountRub));
    request.set_network(std::move(network));
    return runChecked(&PaymentGateway::Stub::async::InitCryptoDeposit, std::move(request), kDepositTimeout);
}

QCoro::Task<paymentgateway::InitDepositResponse> PaymentGatewayApi::initDeposit(
    std::string amountRub, std::optional<std::string> network, std::string purpose,
    std::optional<std::string> subscriptionId, bool telegramStars) {
    paymentgateway::InitDepositRequest request;
    request.set_amount_rub(std::move(amountRub));
    // Tests whether a value was given, not whether it is empty: an optional holding an empty
    // string still reaches the setter.
    if (subscriptionId) request.set_subscription_id(std::move(*subscriptionId));
    request.set_purpose(std::move(purpose));
    setPaymentKind(request, network, telegramStars);
    return runChecked(&PaymentGateway::Stub::async::InitDeposit, std::move(request), kDepositTimeout);
}

QCoro::Task<paymentgateway::InitDepositResponse> PaymentGatewayApi::initTrafficPackageDeposit(
    std::optional<std::string> network, TrafficPackageView package, bool telegramStars) {
    paymentgateway::InitDepositRequest request;
    // The amount and the price header are both made from priceRub with std::to_string, so the two
    // texts agree. Callers therefore pass no amount of their own.
    request.set_amount_rub(std::to_string(package.priceRub));
    request.set_purpose("traffic_package");
    setPaymentKind(request, network, telegramStars);
    return runChecked(&PaymentGateway::Stub::async::InitDeposit, std::move(request), kDepositTimeout,
                      trafficPackageMetadata(package));
}

}  // namespace zelvo
