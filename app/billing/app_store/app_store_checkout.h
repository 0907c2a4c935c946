// What the payment sheet's App Store checkout decides without the sheet itself: whether the sheet
// takes the App Store path, which balance offer is chosen, whether the chosen product can be bought
// and for what price text, and the text a purchase that did not succeed shows.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "app/billing/app_store/app_store_purchase_manager.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

// What the sheet is opened for, as far as the App Store checkout cares.
struct AppStoreCheckoutSubject {
    std::string distributionChannel;  // "app_store" in store builds
    bool hasPlan = false;
    bool hasTrafficPackage = false;
    std::string purpose;  // "extra_device_seat" for a device seat
};

// A top-up of the balance through the App Store: a store build, and neither a plan, a device seat nor
// a traffic package.
bool isAppStoreBalanceTopUp(const AppStoreCheckoutSubject& subject);
// A plan, or an App Store top-up.
bool usesAppStoreCheckout(const AppStoreCheckoutSubject& subject);
// The "From balance" tile beside the App Store section: a store build whose opener can pay from the
// balance, for anything but a top-up.
bool showsBalanceTileWithAppStore(const AppStoreCheckoutSubject& subject, bool canPayFromBalance);

// The App Store fields of the sheet and what they decide.
struct AppStoreCheckoutProducts {
    std::optional<AppStoreProductLookup> appStorePlanProduct;
    std::vector<AppStoreProductOffer> appStoreOffers;
    std::optional<std::string> selectedAppStoreProductId;

    // The selected offer (by a non-blank id), else the first that can be bought, else the first.
    std::optional<AppStoreProductOffer> selectedAppStoreOffer() const;
    // For a plan its product, else the selected offer: available and with the store's details.
    bool isAppStoreProductReady(bool forPlan) const;
    // The store's price text of that product; empty without one.
    std::string appStorePriceText(bool forPlan) const;
};

// The first offer carrying `productId`; none for a missing or empty id.
std::optional<AppStoreProductOffer> findAppStoreOffer(const std::vector<AppStoreProductOffer>& offers,
                                                      const std::optional<std::string>& productId);
// The offer to select in a freshly loaded list: `selected` while an offer still carries it, else the
// first "500" offer, else the first that can be bought, else the first; none without offers.
std::optional<std::string> defaultAppStoreOfferId(const std::vector<AppStoreProductOffer>& offers,
                                                  const std::optional<std::string>& selected);

// The error step's text for a result that is not a success: cancelled, pending, the result's own
// message, the payment text of its code, else "Could not complete App Store payment. Try again.".
QString appStoreResultErrorText(const AppStorePurchaseResult& result, const AppLocalizations& texts);

}  // namespace zelvo
