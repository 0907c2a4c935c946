// The payment sheet's state, without widgets: the five steps, the amount and method, the submission
// to the payments store, the payment from the balance, and the links a payment opens.
//
//   method ──tile──▶ form ──submit──▶ (the store's flow) submitting ▶ loading
//                                                        awaitingPayment ▶ success, payment created
//                                                        success ▶ success, done
//                                                        error ▶ error ──"Try again"──▶ form
//   method ──"From balance"──▶ loading ▶ success | method (not paid) | error ──"Try again"──▶ method
//
// The steps follow the sheet's own payment flow (one per sheet, made by the store), not the answers of
// the calls: another sheet's payment, or the late answer of a sheet dismissed before, never shows here.
// Closing through the sheet's own controls resets the form and its flow. After a failure of a payment from the balance "Try again" goes back to the
// method list: the form would pay by bank card, also where the card is not offered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/billing/app_store/app_store_checkout.h"
#include "app/billing/app_store/app_store_purchase_manager.h"
#include "app/billing/payment_sheet/payment_links.h"
#include "app/billing/payment_sheet/payment_sheet_request.h"
#include "app/billing/payments/payments_store.h"
#include "engine/async/alive_guard.h"
#include "engine/async/subscription.h"

namespace zelvo {

class AppLocalizations;

enum class PaymentStep { method, form, loading, success, error };

inline constexpr const char* kMethodCard = "card";
inline constexpr const char* kMethodCrypto = "crypto";
inline constexpr const char* kMethodTelegramStars = "telegram_stars";
inline constexpr const char* kMethodBalance = "balance";
inline constexpr const char* kMethodAppleIap = "apple_iap";

// The method's provider, kind, display name, currencies and channels, joined with spaces and
// lower-cased, contain "telegram_stars", "telegram stars", "stars" or "xtr".
bool matchesTelegramStars(const PaymentMethod& method);

struct PaymentSheetDependencies {
    PaymentsStore& store;
    PaymentLinkOpener openLink;
    TelegramLinkSettings telegram;
    std::string distributionChannel = "direct";
    // Runs the callback once the next frame has been drawn (a zero timer when empty).
    std::function<void(std::function<void()>)> afterNextFrame;
    // Makes the App Store purchase manager of a store build's sheet; empty: none is made.
    std::function<std::unique_ptr<AppStorePurchaseManager>()> makeAppStorePurchases;
};

class PaymentSheetState {
public:
    PaymentSheetState(PaymentSheetDependencies dependencies, PaymentSheetRequest request,
                      std::function<void()> onClose = {});
    ~PaymentSheetState();
    PaymentSheetState(const PaymentSheetState&) = delete;
    PaymentSheetState& operator=(const PaymentSheetState&) = delete;

    const PaymentSheetRequest& request() const { return request_; }
    PaymentsStore& store() const { return deps_.store; }
    // This sheet's payment.
    const PaymentFlow& flow() const { return *flow_; }

    // Called after every change that the view shows.
    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

    // ---- fields ------------------------------------------------------------------------------------
    const std::string& amountEntry() const { return amountEntry_; }
    const std::string& method() const { return method_; }
    const std::vector<std::string>& currencies() const { return currencies_; }
    const std::string& selectedCurrency() const { return selectedCurrency_; }
    PaymentStep step() const { return step_; }
    const std::string& errorText() const { return errorText_; }
    bool paymentCreated() const { return paymentCreated_; }
    const std::optional<std::string>& lastOpenedInvoiceUrl() const { return lastOpenedInvoiceUrl_; }
    // The App Store fields: filled only by the App Store checkout of store builds.
    const std::optional<AppStoreProductLookup>& appStorePlanProduct() const { return appStorePlanProduct_; }
    const std::vector<AppStoreProductOffer>& appStoreOffers() const { return appStoreOffers_; }
    const std::optional<std::string>& selectedAppStoreProductId() const { return selectedAppStoreProductId_; }
    bool appStoreBusy() const { return appStoreBusy_; }
    AppStorePurchaseManager* appStorePurchases() const { return appStorePurchases_.get(); }
    // Between setUp and dispose.
    bool isShown() const { return shown_; }

    // ---- predicates --------------------------------------------------------------------------------
    bool hasFixedAmount() const;
    bool isExtraDeviceSeat() const;
    bool canPayFromBalance() const;
    bool isTelegramStarsAvailable() const;
    bool isAppStoreChannel() const;
    // A store build's top-up of the balance: no plan, no device seat, no traffic package.
    bool isAppStoreBalanceTopUp() const;
    // A plan, or a store build's top-up.
    bool usesAppStoreCheckout() const;
    // The "From balance" tile beside the App Store section.
    bool showsBalanceTileWithAppStore() const;
    // The chosen offer, whether the product to buy is ready, and its store price text.
    std::optional<AppStoreProductOffer> selectedAppStoreOffer() const;
    bool isAppStoreProductReady() const;
    std::string appStorePriceText() const;
    // The amount entry read as a number is above 0.
    bool hasValidAmount() const;
    // normalizeMoneyAmount of the amount entry.
    std::string normalizedAmount() const;
    // The result step shows its payment-created form: paymentCreated, or the flow holds a link or a
    // QR code.
    bool showsPaymentCreated() const;
    // The flow's payment link, empty without one.
    std::string paymentUrl() const;

    // ---- lifecycle ---------------------------------------------------------------------------------
    // The initial amount and currencies, the three listeners.
    void setUp();
    // Removes the listeners; the store is left as it is. Later answers change nothing.
    void dispose();
    // resetForm, then the opener's close action.
    void close();
    void resetForm();

    // ---- the store's changes -----------------------------------------------------------------------
    void onFlowStateChanged(PaymentFlowState state);
    void onCryptoCurrenciesChanged(const std::vector<std::string>& currencies);
    void onPaymentMethodsChanged();

    // ---- the user's actions ------------------------------------------------------------------------
    // A tile of the method list: the form for "card", "crypto" or "telegram_stars".
    void chooseMethod(const std::string& method);
    // "← Back".
    void backToMethods();
    void setAmountEntry(std::string text);
    void choosePreset(int rubles);
    void chooseCurrency(const std::string& code);
    // "Try again": the form, or the method list in store builds and after a payment from the balance.
    void retry();
    // The form's primary button.
    QCoro::Task<> submit();
    // The "From balance" tile.
    QCoro::Task<> payFromBalance();

    // ---- App Store checkout (store builds) ----------------------------------------------------------
    // The manager and the product loading, for a store build's plan or top-up; run at the end of setUp.
    void setUpAppStore();
    QCoro::Task<> loadAppStoreProducts();
    // The section's buy and restore buttons.
    QCoro::Task<> buyWithAppStore();
    QCoro::Task<> restoreAppStorePurchase();
    // The success or error step of a purchase's result (a confirmed top-up first refreshes the balance).
    QCoro::Task<> applyAppStoreResult(AppStorePurchaseResult result);
    // Chooses a balance offer of the section.
    void chooseAppStoreOffer(const std::string& productId);

    // ---- links -------------------------------------------------------------------------------------
    // True when the link was opened; false when nothing on this machine opened it.
    QCoro::Task<bool> openPaymentLink(std::string link, bool viaTelegram);
    QCoro::Task<> openInvoiceOnce();
    QCoro::Task<> openTelegramTopUp();

private:
    void changed();
    AppStoreCheckoutSubject appStoreSubject() const;
    AppStoreCheckoutProducts appStoreProducts() const;
    void enterAppStoreLoading();
    QCoro::Task<> runAppStorePurchase(QCoro::Task<AppStorePurchaseResult> purchase);
    // The package price, else the fixed amount, else the plan price (each normalised); none without.
    std::optional<std::string> presetAmount(bool withPlan) const;

    PaymentSheetDependencies deps_;
    PaymentSheetRequest request_;
    std::shared_ptr<PaymentFlow> flow_;
    std::function<void()> onClose_;
    std::function<void()> onChanged_;

    std::string amountEntry_ = "500";
    std::string method_ = kMethodCard;
    std::vector<std::string> currencies_;
    std::string selectedCurrency_ = "BTC";
    PaymentStep step_ = PaymentStep::method;
    std::string errorText_;
    bool paymentCreated_ = false;
    std::optional<std::string> lastOpenedInvoiceUrl_;
    std::optional<AppStoreProductLookup> appStorePlanProduct_;
    std::vector<AppStoreProductOffer> appStoreOffers_;
    std::optional<std::string> selectedAppStoreProductId_;
    bool appStoreBusy_ = false;
    bool shown_ = false;
    std::unique_ptr<AppStorePurchaseManager> appStorePurchases_;

    Subscription flowListener_;
    Subscription currenciesListener_;
    Subscription methodsListener_;
    AliveGuard alive_;
};

}  // namespace zelvo
