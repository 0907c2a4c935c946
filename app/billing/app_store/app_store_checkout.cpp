/*
 * Pure decisions for the payment sheet: these functions read the subject, offers and result they
 * are given and keep no state. The subject decides whether the App Store path applies, the offer
 * functions settle which product is meant, and readiness and price text are derived from that same
 * choice, so they describe the same offer. A missing product shows up as an empty optional or
 * empty text, not as an exception.
 */
#include "app/billing/app_store/app_store_checkout.h"

#include "app/api/errors/payment_errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr LocalizedText kCancelled{"Payment was cancelled.", "Оплата отменена.", "支付已取消。", "تم إلغاء الدفع."};
constexpr LocalizedText kPending{"Payment is pending. Finish it in the App Store and check again.",
                                 "Оплата ожидает подтверждения. Завершите её в App Store и проверьте ещё раз.",
                                 "支付仍在等待确认。请在 App Store 完成后再检查。",
                                 "الدفع بانتظار التأكيد. أكمله في App Store ثم تحقق مرة أخرى."};
constexpr LocalizedText kFallback{"Could not complete App Store payment. Try again.",
                                  "Не удалось завершить оплату через App Store. Попробуйте ещё раз.",
                                  "无法完成 App Store 支付。请重试。", "تعذر إكمال الدفع عبر App Store. حاول مرة أخرى."};

bool isStoreBuild(const AppStoreCheckoutSubject& subject) { return subject.distributionChannel == "app_store"; }

}  // namespace

bool isAppStoreBalanceTopUp(const AppStoreCheckoutSubject& subject) {
    return isStoreBuild(subject) && !subject.hasPlan && subject.purpose != "extra_device_seat" &&
           !subject.hasTrafficPackage;
}

bool usesAppStoreCheckout(const AppStoreCheckoutSubject& subject) {
    // A plan takes this path on any distribution channel; the channel is tested only inside the
    // top-up branch.
    return subject.hasPlan || isAppStoreBalanceTopUp(subject);
}

bool showsBalanceTileWithAppStore(const AppStoreCheckoutSubject& subject, bool canPayFromBalance) {
    return isStoreBuild(subject) && canPayFromBalance && !isAppStoreBalanceTopUp(subject);
}

std::optional<AppStoreProductOffer> AppStoreCheckoutProducts::selectedAppStoreOffer() const {
    if (appStoreOffers.empty()) return std::nullopt;
    // An id that no offer carries is not an error: the choice falls through to the first offer
    // that can be bought.
    if (selectedAppStoreProductId && !trim(*selectedAppStoreProductId).empty())
        if (auto chosen = findAppStoreOffer(appStoreOffers, selectedAppStoreProductId)) return chosen;
    for (const auto& offer : appStoreOffers)
        if (offer.canBuy()) return offer;
    // This offer cannot be bought, or the loop above would have returned one, so callers still
    // have to check canBuy().
    return appStoreOffers.front();
}

bool AppStoreCheckoutProducts::isAppStoreProductReady(bool forPlan) const {
    // Both are needed: a lookup can be available and still lack details when the store's product
    // query failed.
    if (forPlan) return appStorePlanProduct && appStorePlanProduct->available && appStorePlanProduct->details;
    const auto offer = selectedAppStoreOffer();
    return offer && offer->canBuy();
}

std::string AppStoreCheckoutProducts::appStorePriceText(bool forPlan) const {
    // Unlike readiness, the price needs only the details and does not look at availability.
    if (forPlan) return appStorePlanProduct && appStorePlanProduct->details ? appStorePlanProduct->details->price : "";
    const auto offer = selectedAppStoreOffer();
    return offer && offer->details ? offer->details->price : "";
}

std::optional<AppStoreProductOffer> findAppStoreOffer(const std::vector<AppStoreProductOffer>& offers,
                                                      const std::optional<std::string>& productId) {
    if (!productId || productId->empty()) return std::nullopt;
    for (const auto& offer : offers)
        if (offer.product.productId == *productId) return offer;
    return std::nullopt;
}

std::optional<std::string> defaultAppStoreOfferId(const std::vector<AppStoreProductOffer>& offers,
                                                  const std::optional<std::string>& selected) {
    if (offers.empty()) return std::nullopt;
    if (findAppStoreOffer(offers, selected)) return selected;
    // The "500" offer wins here even when it cannot be bought. Once its id is stored as the
    // selection, selectedAppStoreOffer() keeps to it instead of moving on to a buyable one.
    for (const auto& offer : offers)
        if (offer.product.amount == "500") return offer.product.productId;
    for (const auto& offer : offers)
        if (offer.canBuy()) return offer.product.productId;
    return offers.front().product.productId;
}

QString appStoreResultErrorText(const AppStorePurchaseResult& result, const AppLocalizations& texts) {
    QString text;
    // The order matters: a timed-out purchase is pending and also carries the code
    // "provider_unavailable", and testing pending first makes it show the pending text.
    if (result.cancelled) {
        text = pick(texts, kCancelled);
    } else if (result.pending) {
        text = pick(texts, kPending);
    } else if (!trim(result.message).empty()) {
        text = QString::fromStdString(trimmed(result.message));
    } else if (!trim(result.code).empty()) {
        text = paymentErrorMessage(result.code, "", texts);
    }
    // Also covers a payment text that comes back blank, so the error step is never empty while the
    // fallback has text.
    return text.trimmed().isEmpty() ? pick(texts, kFallback) : text;
}

}  // namespace zelvo
