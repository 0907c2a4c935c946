// The thin layers through which the account and payment stores reach the facades: each forwards to
// the facade method of the same name, arguments and results unchanged.
#pragma once

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/api_client.h"

namespace zelvo {

// A forward declaration is enough, because this header merely holds a shared_ptr to the store; the
// source file that calls its methods includes the full type.
class PreferenceStore;

// Keeps no state of its own beyond the client reference. The methods are not coroutines: they
// return the client's task directly, so its failures reach the awaiting caller with nothing caught
// or translated on the way.
class SubscriptionsRepository {
public:
    explicit SubscriptionsRepository(ApiClient& client) : client_(client) {}

    QCoro::Task<usermanager::GetMeResponse> getMe() { return client_.getMe(); }
    QCoro::Task<usermanager::ListSubscriptionsResponse> listSubscriptions() { return client_.listSubscriptions(); }
    QCoro::Task<usermanager::GetAutoRenewStatusResponse> getAutoRenewStatus() { return client_.getAutoRenewStatus(); }
    QCoro::Task<usermanager::ListAccountDevicesResponse> listAccountDevices() { return client_.listAccountDevices(); }
    QCoro::Task<usermanager::GetChannelSubscriptionRewardStatusResponse> getChannelSubscriptionRewardStatus() {
        return client_.getChannelSubscriptionRewardStatus();
    }
    QCoro::Task<usermanager::GetReferralInfoResponse> getReferralInfo() { return client_.getReferralInfo(); }
    QCoro::Task<usermanager::SetAutoRenewResponse> setAutoRenew(bool enabled) { return client_.setAutoRenew(enabled); }
    // The key is the caller's: nothing here creates or remembers one, so a retry meant as the same
    // purchase has to pass the same string again.
    QCoro::Task<usermanager::PurchaseExtraDeviceSeatResponse> purchaseExtraDeviceSeat(std::string idempotencyKey) {
        return client_.purchaseExtraDeviceSeat(std::move(idempotencyKey));
    }
    QCoro::Task<usermanager::RemoveAccountDeviceResponse> removeAccountDevice(std::string deviceId) {
        return client_.removeAccountDevice(std::move(deviceId));
    }
    QCoro::Task<usermanager::CancelExtraDeviceSeatResponse> cancelExtraDeviceSeat(std::string seatId) {
        return client_.cancelExtraDeviceSeat(std::move(seatId));
    }
    // Both arguments are strings, with the key first; swapping them compiles and would send the
    // plan's id as the key.
    QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> purchaseSubscriptionWithBalance(
        std::string idempotencyKey, std::string subscriptionId) {
        return client_.purchaseSubscriptionWithBalance(std::move(idempotencyKey), std::move(subscriptionId));
    }
    QCoro::Task<usermanager::ClaimChannelSubscriptionRewardResponse> claimChannelSubscriptionReward() {
        return client_.claimChannelSubscriptionReward();
    }
    // Acts on the client, not on this object, so other layers built on the same client lose the
    // session as well.
    QCoro::Task<> clearTokens() { return client_.clearTokens(); }
    // Await this before relying on cachedAccessToken when the stored session may not be loaded
    // yet: that method is a plain read and cannot wait for a load.
    QCoro::Task<> loadStoredTokens() { return client_.loadStoredTokens(); }
    // The access token cached in the client; none when signed out.
    std::optional<std::string> cachedAccessToken() const { return client_.cachedAccessToken(); }

private:
    // Not owned: the client must outlive this object and the tasks it has handed out.
    ApiClient& client_;
};

// Split from SubscriptionsRepository by topic alone; when both are given the same client they
// share its session.
class TrafficSettingsRepository {
public:
    explicit TrafficSettingsRepository(ApiClient& client) : client_(client) {}

    QCoro::Task<usermanager::GetTrafficAutoTopUpStatusResponse> getTrafficAutoTopUpStatus() {
        return client_.getTrafficAutoTopUpStatus();
    }
    // Returns the server's answer to the change and stores nothing here, so a caller that shows
    // the setting has to keep the new state itself.
    QCoro::Task<usermanager::SetTrafficAutoTopUpResponse> setTrafficAutoTopUp(bool enabled) {
        return client_.setTrafficAutoTopUp(enabled);
    }

private:
    ApiClient& client_;
};

// Reaches the server through XrayConnectionService, unlike the two layers above, which use
// ApiClient. Constructing it therefore needs that service to exist first and to outlive it.
class TrafficPackagesRepository {
public:
    explicit TrafficPackagesRepository(XrayConnectionService& service) : service_(service) {}

    // The key comes first and the package second, both as strings. As with the other purchases,
    // the caller supplies the key and repeats it when retrying.
    QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> purchaseTrafficPackageWithBalance(std::string idempotencyKey,
                                                                                            std::string packageId) {
        return service_.purchaseTrafficPackageWithBalance(std::move(idempotencyKey), std::move(packageId));
    }

private:
    XrayConnectionService& service_;
};

// Nothing is cached: each call asks the service again, so a caller that needs one consistent
// snapshot should keep the answer.
class AppSnapshotRepository {
public:
    explicit AppSnapshotRepository(XrayConnectionService& service) : service_(service) {}

    QCoro::Task<GetClientAppSnapshotResponse> getClientAppSnapshot() { return service_.getClientAppSnapshot(); }

private:
    XrayConnectionService& service_;
};

// Refusals raised by PaymentGatewayApi pass through as PaymentError, so callers handle them just
// as if they used the facade directly. The text of such an error is already localised.
class PaymentsRepository {
public:
    explicit PaymentsRepository(PaymentGatewayApi& api) : api_(api) {}

    // The one call in this class whose answer arrives unchecked; look at its fields before
    // trusting a normal return.
    QCoro::Task<paymentgateway::PaymentGatewayStatusResponse> getStatus() { return api_.getStatus(); }
    QCoro::Task<paymentgateway::ListPaymentMethodsResponse> listPaymentMethods() { return api_.listPaymentMethods(); }
    QCoro::Task<paymentgateway::GetMyAccountResponse> getMyAccount() { return api_.getMyAccount(); }
    QCoro::Task<paymentgateway::ListMyDepositsResponse> listMyDeposits() { return api_.listMyDeposits(); }
    QCoro::Task<paymentgateway::ListMyAccountTransactionsResponse> listMyAccountTransactions(std::uint32_t limit) {
        return api_.listMyAccountTransactions(limit);
    }
    QCoro::Task<paymentgateway::ApplyPromoCodeResponse> applyPromoCode(std::string code, std::string subscriptionId) {
        return api_.applyPromoCode(std::move(code), std::move(subscriptionId));
    }
    QCoro::Task<paymentgateway::PaymentGetCardBindingStatusResponse> getCardBindingStatus() {
        return api_.getCardBindingStatus();
    }
    QCoro::Task<paymentgateway::InitDepositResponse> initFiatDeposit(std::string amountRub) {
        return api_.initFiatDeposit(std::move(amountRub));
    }
    // The amount comes before the network. Both are strings, and no check here would notice them
    // exchanged.
    QCoro::Task<paymentgateway::InitDepositResponse> initCryptoDeposit(std::string amountRub, std::string network) {
        return api_.initCryptoDeposit(std::move(amountRub), std::move(network));
    }
    // Passing telegramStars as true overrides any network, so a caller offering crypto must pass
    // false together with a non-empty network.
    QCoro::Task<paymentgateway::InitDepositResponse> initDeposit(std::string amountRub,
                                                                 std::optional<std::string> network,
                                                                 std::string purpose,
                                                                 std::optional<std::string> subscriptionId,
                                                                 bool telegramStars) {
        return api_.initDeposit(std::move(amountRub), std::move(network), std::move(purpose),
                                std::move(subscriptionId), telegramStars);
    }
    // The network comes first here, whereas initDeposit starts with the amount. There is no amount
    // parameter because the price is taken from the package.
    QCoro::Task<paymentgateway::InitDepositResponse> initTrafficPackageDeposit(std::optional<std::string> network,
                                                                               TrafficPackageView package,
                                                                               bool telegramStars) {
        return api_.initTrafficPackageDeposit(std::move(network), std::move(package), telegramStars);
    }

private:
    PaymentGatewayApi& api_;
};

// The sign-in identity and method the account remembers, in the preference store.
class AuthIdentityStore {
public:
    // Ownership is shared, so the preference store stays alive as long as this object does. A null
    // pointer is accepted here and shows up as a StateError on the first save.
    explicit AuthIdentityStore(std::shared_ptr<PreferenceStore> preferences) : preferences_(std::move(preferences)) {}

    // None removes the entry. PlatformError when the preference store cannot write.
    void saveIdentity(const std::optional<std::string>& identity);
    // Identity and method are separate entries written by separate calls. If the second save
    // throws, the first stays written, so a caller that needs the pair to match must handle that
    // case.
    void saveAuthMethod(const std::optional<std::string>& method);

private:
    // The key serves both as the entry's name and in the error text, as in "could not write
    // auth_method".
    void save(const char* key, const std::optional<std::string>& value);
    std::shared_ptr<PreferenceStore> preferences_;
};

// A CreateBugReportRequest with every given field set and the locale left empty.
usermanager::CreateBugReportRequest makeCreateBugReportRequest(std::string appVersion, std::string buildNumber,
                                                               std::string category, std::string description,
                                                               std::string diagnosticsJson, std::string platform,
                                                               std::string title);

}  // namespace zelvo
