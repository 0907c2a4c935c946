// The facade of the payment gateway: one method per call. Every call opens a connection of its own and
// shuts it down before its result is given; all but getStatus run authorized (one token refresh and
// one repeat on status 16) and turn an answer with `success` false into a PaymentError, even when the
// answer names no error code. getStatus carries no metadata at all and is never repeated.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/api/errors/payment_errors.h"
#include "app/api/facades/traffic_package_view.h"
#include "app/api/schema/paymentgateway.grpc.pb.h"
#include "app/api/session/api_client.h"
#include "engine/core/singleton.h"

namespace zelvo {

// The text of a PaymentError for an answer's error code and message, in the current language.
using PaymentErrorText = std::function<std::string(const std::string& errorCode, const std::string& message)>;

// The six traffic-package headers of a deposit for `package`, in their order.
GrpcMetadata trafficPackageMetadata(const TrafficPackageView& package);

class PaymentGatewayApi : public Singleton<PaymentGatewayApi> {
public:
    static std::unique_ptr<PaymentGatewayApi> createDefault(AppContext& context);

    PaymentGatewayApi(ApiClient& client, PaymentErrorText errorText);

    QCoro::Task<paymentgateway::PaymentGatewayStatusResponse> getStatus();
    QCoro::Task<paymentgateway::GetMyAccountResponse> getMyAccount();
    QCoro::Task<paymentgateway::ListPaymentMethodsResponse> listPaymentMethods();
    QCoro::Task<paymentgateway::ListMyAccountTransactionsResponse> listMyAccountTransactions(std::uint32_t limit);
    QCoro::Task<paymentgateway::ApplyPromoCodeResponse> applyPromoCode(std::string code, std::string subscriptionId);
    QCoro::Task<paymentgateway::ListMyDepositsResponse> listMyDeposits();
    QCoro::Task<paymentgateway::PaymentGetCardBindingStatusResponse> getCardBindingStatus();
    QCoro::Task<paymentgateway::InitDepositResponse> initFiatDeposit(std::string amountRub);
    QCoro::Task<paymentgateway::InitDepositResponse> initCryptoDeposit(std::string amountRub, std::string network);
    // Exactly one payment kind: Telegram Stars when asked for, else crypto for a non-empty network,
    // else fiat. `subscriptionId` is sent only when given.
    QCoro::Task<paymentgateway::InitDepositResponse> initDeposit(std::string amountRub,
                                                                 std::optional<std::string> network,
                                                                 std::string purpose,
                                                                 std::optional<std::string> subscriptionId,
                                                                 bool telegramStars);
    // A deposit for a traffic package: its price, purpose "traffic_package", and the package's headers
    // on every attempt.
    QCoro::Task<paymentgateway::InitDepositResponse> initTrafficPackageDeposit(std::optional<std::string> network,
                                                                               TrafficPackageView package,
                                                                               bool telegramStars);

    // The answer, or PaymentError when it says `success` false.
    paymentgateway::InitDepositResponse ensureDepositSucceeded(paymentgateway::InitDepositResponse answer) const;

private:
    template <class Request, class Reply>
    QCoro::Task<Reply> runChecked(StubMethod<paymentgateway::PaymentGateway, Request, Reply> method, Request request,
                                  std::chrono::milliseconds timeout, GrpcMetadata extra = {});
    template <class Reply>
    void check(const Reply& answer) const;

    ApiClient& client_;
    PaymentErrorText errorText_;
};

}  // namespace zelvo
