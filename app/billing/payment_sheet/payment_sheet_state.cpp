/*
 * Drives one payment sheet from the choice of a method to the result, calling changed() so that
 * the view redraws. setUp() subscribes to the sheet's own flow and to the store's lists; submit()
 * starts a call on that flow, and onFlowStateChanged() turns the flow's reports into steps.
 * Payments from the balance and through the App Store do not wait for those reports: they set the
 * loading step, await the answer and write the final step themselves. Because the sheet may be
 * gone when an answer arrives, they check the alive token and shown_ before touching any field.
 */
#include "app/billing/payment_sheet/payment_sheet_state.h"

#include <QTimer>

#include "app/api/errors/payment_errors.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/billing/money/money.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kLogTag = "PaymentSheet";

// std::stod throws on empty or non-numeric text and on a number out of range; each of these counts
// as not above 0, so "" and "0" both give false.
bool isAbove0(const std::string& normalized) {
    try {
        return std::stod(normalized) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::string firstOrBtc(const std::vector<std::string>& currencies) {
    return currencies.empty() ? std::string("BTC") : currencies.front();
}

}  // namespace

// The space between fields keeps a match from forming across a boundary: without it, a kind ending
// in "x" and a display name starting with "tr" would read as "xtr". Lower-casing lets a currency
// "XTR" match as well.
bool matchesTelegramStars(const PaymentMethod& method) {
    std::string joined = method.provider + " " + method.kind + " " + method.displayName;
    for (const auto& currency : method.currencies) joined += " " + currency;
    for (const auto& channel : method.channels) joined += " " + channel;
    joined = toLowerAscii(joined);
    for (const char* needle : {"telegram_stars", "telegram stars", "stars", "xtr"})
        if (joined.find(needle) != std::string::npos) return true;
    return false;
}

// Members are initialised in the order the class declares them, so deps_ must stay declared before
// flow_, which is made from deps_.store.
PaymentSheetState::PaymentSheetState(PaymentSheetDependencies dependencies, PaymentSheetRequest request,
                                     std::function<void()> onClose)
    : deps_(std::move(dependencies)),
      request_(std::move(request)),
      flow_(deps_.store.newFlow()),
      onClose_(std::move(onClose)) {}

// dispose() may have run already, so each of its steps has to bear being repeated.
PaymentSheetState::~PaymentSheetState() { dispose(); }

// ---- predicates ------------------------------------------------------------------------------------

bool PaymentSheetState::hasFixedAmount() const {
    // A traffic package fixes the amount by its own price. An empty fixedAmount string counts as
    // no fixed amount.
    return request_.trafficPackage.has_value() || (request_.fixedAmount && !request_.fixedAmount->empty());
}

bool PaymentSheetState::isExtraDeviceSeat() const { return request_.purpose == kExtraDeviceSeatPurpose; }

bool PaymentSheetState::canPayFromBalance() const {
    // The plan callback counts only together with a plan, because payFromBalance() dereferences
    // the plan when it uses that callback.
    return static_cast<bool>(request_.onPayFromBalance) || (request_.plan && request_.onPayPlanFromBalance);
}

bool PaymentSheetState::isTelegramStarsAvailable() const {
    // Read from the store on each call and not cached, so a redraw after onPaymentMethodsChanged()
    // is enough to show or hide Stars. Inactive methods are passed over.
    for (const auto& method : deps_.store.paymentMethods().value())
        if (method.active && matchesTelegramStars(method)) return true;
    return false;
}

bool PaymentSheetState::isAppStoreChannel() const { return deps_.distributionChannel == "app_store"; }

AppStoreCheckoutSubject PaymentSheetState::appStoreSubject() const {
    return {deps_.distributionChannel, request_.plan.has_value(), request_.trafficPackage.has_value(), request_.purpose};
}

AppStoreCheckoutProducts PaymentSheetState::appStoreProducts() const {
    return {appStorePlanProduct_, appStoreOffers_, selectedAppStoreProductId_};
}

// The zelvo:: prefix is needed: inside the class the bare name finds this member, which takes no
// argument, and not the free function.
bool PaymentSheetState::isAppStoreBalanceTopUp() const { return zelvo::isAppStoreBalanceTopUp(appStoreSubject()); }

bool PaymentSheetState::usesAppStoreCheckout() const { return zelvo::usesAppStoreCheckout(appStoreSubject()); }

bool PaymentSheetState::showsBalanceTileWithAppStore() const {
    return zelvo::showsBalanceTileWithAppStore(appStoreSubject(), canPayFromBalance());
}

std::optional<AppStoreProductOffer> PaymentSheetState::selectedAppStoreOffer() const {
    return appStoreProducts().selectedAppStoreOffer();
}

bool PaymentSheetState::isAppStoreProductReady() const {
    return appStoreProducts().isAppStoreProductReady(request_.plan.has_value());
}

std::string PaymentSheetState::appStorePriceText() const {
    return appStoreProducts().appStorePriceText(request_.plan.has_value());
}

std::string PaymentSheetState::normalizedAmount() const { return normalizeMoneyAmount(amountEntry_); }

bool PaymentSheetState::hasValidAmount() const { return isAbove0(normalizedAmount()); }

std::string PaymentSheetState::paymentUrl() const { return flow_->paymentUrl().value().value_or(""); }

bool PaymentSheetState::showsPaymentCreated() const {
    // The flag alone is not enough: the success state clears it, yet a link or QR code still held
    // by the flow keeps the payment-created form on screen.
    return paymentCreated_ || !paymentUrl().empty() || !flow_->qrCode().value().value_or("").empty();
}

std::optional<std::string> PaymentSheetState::presetAmount(bool withPlan) const {
    if (request_.trafficPackage) return normalizeMoneyAmount(std::to_string(request_.trafficPackage->priceRub));
    // Reached only without a package, so hasFixedAmount() being true means that fixedAmount is set
    // and can be dereferenced.
    if (hasFixedAmount()) return normalizeMoneyAmount(*request_.fixedAmount);
    // A plan price of 0 or less gives no preset, and setUp() then starts from "500". resetForm()
    // passes withPlan as false and so skips the plan price altogether.
    if (withPlan && request_.plan && request_.plan->price > 0) return normalizeMoneyAmount(std::to_string(request_.plan->price));
    return std::nullopt;
}

// ---- lifecycle -------------------------------------------------------------------------------------

void PaymentSheetState::setUp() {
    // A second call while the sheet is shown would overwrite what the user has typed and subscribe
    // again.
    if (shown_) return;
    amountEntry_ = presetAmount(true).value_or("500");
    currencies_ = deps_.store.cryptoCurrencies().value();
    selectedCurrency_ = firstOrBtc(currencies_);
    // Set before the subscriptions and the product loading start, because their handlers drop
    // whatever arrives while this is false.
    shown_ = true;
    flowListener_ = flow_->flowState().subscribe(alive_.guard([this](PaymentFlowState s) { onFlowStateChanged(s); }));
    currenciesListener_ = deps_.store.cryptoCurrencies().subscribe(
        alive_.guard([this](const std::vector<std::string>& list) { onCryptoCurrenciesChanged(list); }));
    methodsListener_ =
        deps_.store.paymentMethods().subscribe(alive_.guard([this](const auto&) { onPaymentMethodsChanged(); }));
    setUpAppStore();
}

void PaymentSheetState::dispose() {
    // Cleared first, so that a handler or a resumed coroutine set off by the steps below finds the
    // sheet no longer shown and leaves its fields alone.
    shown_ = false;
    // Dismissed or closed: a payment still being sent keeps its answer to itself.
    flow_->dismiss();
    flowListener_.cancel();
    currenciesListener_.cancel();
    methodsListener_.cancel();
    // A purchase still awaited ends as cancelled.
    if (appStorePurchases_) appStorePurchases_->dispose();
}

void PaymentSheetState::close() {
    resetForm();
    // The callback may destroy this object and onClose_ with it, so a local copy is called. For
    // the same reason the reset comes before it and no member is used after it.
    const auto onClose = onClose_;
    if (onClose) onClose();
}

void PaymentSheetState::resetForm() {
    amountEntry_ = presetAmount(false).value_or("500");
    method_ = kMethodCard;
    // With an empty list the current selection stays as it is, so the selected code does not
    // become empty.
    if (!currencies_.empty()) selectedCurrency_ = currencies_.front();
    step_ = PaymentStep::method;
    errorText_.clear();
    paymentCreated_ = false;
    // Forgetting the link lets openInvoiceOnce() open the same address again for a later payment.
    lastOpenedInvoiceUrl_.reset();
    selectedAppStoreProductId_.reset();
    flow_->reset();
    changed();
}

void PaymentSheetState::changed() {
    // Copied before the call, so the running callback stays valid even if it replaces onChanged_
    // or ends the sheet.
    const auto onChanged = onChanged_;
    if (onChanged) onChanged();
}

// ---- the store's changes ---------------------------------------------------------------------------

void PaymentSheetState::onFlowStateChanged(PaymentFlowState state) {
    if (!shown_) return;
    switch (state) {
    // Idle moves no step and redraws nothing; resetForm() has already set the method step itself.
    case PaymentFlowState::idle:
        return;
    case PaymentFlowState::submitting:
        step_ = PaymentStep::loading;
        paymentCreated_ = false;
        break;
    // Shares the success step with a finished payment; paymentCreated_ tells the two apart, true
    // here and false once the flow reports success.
    case PaymentFlowState::awaitingPayment:
        step_ = PaymentStep::success;
        paymentCreated_ = true;
        // Only a Stars invoice opens by itself. Opening waits until the success step set above has
        // had a chance to be drawn, and shown_ is tested again because the sheet may close in
        // between.
        if (method_ == kMethodTelegramStars) {
            auto open = alive_.guard([this] {
                if (shown_) spawn(openInvoiceOnce(), "PaymentSheet.openInvoiceOnce");
            });
            if (deps_.afterNextFrame) {
                deps_.afterNextFrame(std::move(open));
            } else {
                // A zero timer fires when control is back in the event loop, hence after the
                // changed() at the end of this method.
                QTimer::singleShot(0, std::move(open));
            }
        }
        break;
    case PaymentFlowState::success:
        step_ = PaymentStep::success;
        paymentCreated_ = false;
        break;
    case PaymentFlowState::error:
        step_ = PaymentStep::error;
        // Empty: the view shows the fallback text in its language.
        errorText_ = flow_->errorText().value().value_or("");
        break;
    }
    changed();
}

void PaymentSheetState::onCryptoCurrenciesChanged(const std::vector<std::string>& currencies) {
    if (!shown_) return;
    currencies_ = currencies;
    // A selection still on the list is kept, otherwise the first entry takes over: with "ETH"
    // selected, a new list of "BTC" and "TON" selects "BTC". For an empty list "BTC" is only a
    // placeholder, and submit() refuses a plain crypto top-up in that case.
    if (currencies_.empty()) {
        selectedCurrency_ = "BTC";
    } else if (std::find(currencies_.begin(), currencies_.end(), selectedCurrency_) == currencies_.end()) {
        selectedCurrency_ = currencies_.front();
    }
    changed();
}

void PaymentSheetState::onPaymentMethodsChanged() {
    if (shown_) changed();
}

// ---- the user's actions ----------------------------------------------------------------------------

void PaymentSheetState::chooseMethod(const std::string& method) {
    // The name is not checked. submit() singles out crypto and Stars, and any other value takes
    // the bank card path.
    method_ = method;
    step_ = PaymentStep::form;
    changed();
}

void PaymentSheetState::backToMethods() {
    step_ = PaymentStep::method;
    changed();
}

void PaymentSheetState::setAmountEntry(std::string text) {
    // Unchanged text ends here, so a view that writes the field back while handling changed() does
    // not start an endless round.
    if (text == amountEntry_) return;
    amountEntry_ = std::move(text);
    changed();
}

void PaymentSheetState::choosePreset(int rubles) { setAmountEntry(std::to_string(rubles)); }

void PaymentSheetState::chooseCurrency(const std::string& code) {
    selectedCurrency_ = code;
    changed();
}

void PaymentSheetState::retry() {
    // Ignored outside the error step, so a stray call cannot pull the sheet out of a running or
    // finished payment.
    if (step_ != PaymentStep::error) return;
    // After a payment from the balance the form is no way back: its button would pay by bank card.
    step_ = isAppStoreChannel() || method_ == kMethodBalance ? PaymentStep::method : PaymentStep::form;
    changed();
}

QCoro::Task<> PaymentSheetState::submit() {
    // Blank text and amounts not above 0 end the call silently, with the step unchanged and
    // nothing sent.
    if (trim(amountEntry_).empty()) co_return;
    const std::string amount = normalizeMoneyAmount(amountEntry_);
    if (!isAbove0(amount)) co_return;
    // The normalised text replaces the entry, so the field shows the same amount that is sent.
    amountEntry_ = amount;
    if (exceedsPaymentDigits(amount)) {
        // Refused here, with the text the server's refusal of such an amount gets.
        step_ = PaymentStep::error;
        errorText_ = paymentErrorTextForCode(currentAppLocalizations(), "invalid_amount").value_or(QString()).toStdString();
        changed();
        co_return;
    }
    changed();

    // Despite its name, this is the sheet's own flow and not deps_.store, so the states the call
    // causes are reported to this sheet's listener.
    PaymentFlow& store = *flow_;
    const bool stars = method_ == kMethodTelegramStars;
    // Carries the chosen currency for crypto and stays empty for card and Stars, which is how the
    // package and plan calls tell crypto from the rest.
    const std::optional<std::string> network =
        method_ == kMethodCrypto ? std::optional<std::string>(selectedCurrency_) : std::nullopt;
    const std::string purpose = request_.purpose;
    std::optional<QCoro::Task<>> call;
    // The order of the branches matters. Package and plan come first and take the method through
    // network and stars, so a plan paid with Stars goes to the plan branch and keeps its plan id.
    // A package is passed whole, without the typed amount.
    if (request_.trafficPackage) {
        call = store.payTrafficPackage(network, *request_.trafficPackage, stars);
    } else if (request_.plan) {
        call = store.createDeposit(amount, purpose, request_.plan->id, network, stars);
    } else if (stars) {
        call = store.createDeposit(amount, purpose, std::nullopt, std::nullopt, true);
    } else if (method_ == kMethodCrypto && currencies_.empty()) {
        co_return;
    } else if (method_ == kMethodCrypto && !purpose.empty()) {
        call = store.createDeposit(amount, purpose, std::nullopt, network);
    } else if (method_ == kMethodCrypto) {
        call = store.topUpByCrypto(amount, *network);
    } else if (!purpose.empty()) {
        call = store.createDeposit(amount, purpose, std::nullopt);
    } else {
        call = store.topUpByCard(amount);
    }
    // No member is used after this wait, so no alive check is needed; the result reaches the sheet
    // through onFlowStateChanged().
    co_await std::move(*call);
}

QCoro::Task<> PaymentSheetState::payFromBalance() {
    if (!canPayFromBalance()) co_return;
    // For display only: neither balance callback receives this amount.
    if (auto amount = presetAmount(true)) amountEntry_ = *amount;
    // retry() reads this value later to choose the method list over the form.
    method_ = kMethodBalance;
    step_ = PaymentStep::loading;
    errorText_.clear();
    paymentCreated_ = false;
    changed();

    const auto alive = alive_.token();
    // The callbacks and the plan are copied into the coroutine's frame, so they and whatever the
    // callbacks capture outlive the sheet if it is destroyed during the wait.
    const auto payFromBalance = request_.onPayFromBalance;
    const auto payPlan = request_.onPayPlanFromBalance;
    const auto plan = request_.plan;
    // The seat or package callback wins when both are set. Without it, the check at the top
    // guarantees a plan and its callback.
    auto paying = settle(payFromBalance ? payFromBalance() : payPlan(*plan));
    const auto outcome = co_await std::move(paying);
    // The token has to be tested first: if the object is gone, reading shown_ would touch freed
    // memory.
    if (!alive || !shown_) co_return;
    if (outcome.ok()) {
        // An answer of false is not an error here: the sheet returns to the method list without
        // any text.
        step_ = outcome.value() ? PaymentStep::success : PaymentStep::method;
    } else {
        step_ = PaymentStep::error;
        errorText_ = paymentErrorTextFor(outcome.error()).toStdString();
    }
    changed();
}

// ---- App Store checkout ----------------------------------------------------------------------------

void PaymentSheetState::setUpAppStore() {
    // The last condition keeps a repeated call from replacing a manager whose purchase or lookup
    // may still be running.
    if (!isAppStoreChannel() || !usesAppStoreCheckout() || !deps_.makeAppStorePurchases || appStorePurchases_) return;
    appStorePurchases_ = deps_.makeAppStorePurchases();
    spawn(loadAppStoreProducts(), "PaymentSheet.loadAppStoreProducts");
}

QCoro::Task<> PaymentSheetState::loadAppStoreProducts() {
    if (!appStorePurchases_ || !usesAppStoreCheckout()) co_return;
    appStoreBusy_ = true;
    changed();
    const auto alive = alive_.token();
    AppStorePurchaseManager& manager = *appStorePurchases_;
    if (request_.plan) {
        auto looking = settle(manager.lookupPlanProduct(*request_.plan));
        const auto found = co_await std::move(looking);
        if (!alive || !shown_) co_return;
        if (found.ok()) {
            appStorePlanProduct_ = found.value();
        } else {
            // A failed lookup clears every product field, so nothing from an earlier load can
            // still be bought, and the sheet stays on its current step.
            appStorePlanProduct_.reset();
            selectedAppStoreProductId_.reset();
            appStoreOffers_.clear();
        }
    } else {
        auto loading = settle(manager.loadBalanceOffers());
        const auto loaded = co_await std::move(loading);
        if (!alive || !shown_) co_return;
        if (loaded.ok()) {
            appStoreOffers_ = loaded.value();
            // The current choice is passed in along with the new offers, and the amount then
            // follows the offer that results. An offer with a blank amount leaves the entry
            // untouched.
            selectedAppStoreProductId_ = defaultAppStoreOfferId(appStoreOffers_, selectedAppStoreProductId_);
            if (const auto offer = findAppStoreOffer(appStoreOffers_, selectedAppStoreProductId_);
                offer && !trim(offer->product.amount).empty())
                amountEntry_ = normalizeMoneyAmount(offer->product.amount);
        } else {
            appStorePlanProduct_.reset();
            selectedAppStoreProductId_.reset();
            appStoreOffers_.clear();
        }
    }
    // Reached after a failed load as well as a good one, so the busy state does not outlast the
    // loading while the sheet is shown.
    appStoreBusy_ = false;
    changed();
}

void PaymentSheetState::chooseAppStoreOffer(const std::string& productId) {
    const auto offer = findAppStoreOffer(appStoreOffers_, productId);
    // An unknown product or one that cannot be bought is ignored, and the earlier choice and
    // amount stand.
    if (!offer || !offer->canBuy()) return;
    selectedAppStoreProductId_ = productId;
    amountEntry_ = normalizeMoneyAmount(offer->product.amount);
    changed();
}

QCoro::Task<> PaymentSheetState::buyWithAppStore() {
    // Without a plan only a balance top-up may go on, since the call below then buys the selected
    // balance offer.
    if (!appStorePurchases_ || (!request_.plan && !isAppStoreBalanceTopUp())) co_return;
    if (request_.plan) {
        amountEntry_ = normalizeMoneyAmount(std::to_string(request_.plan->price));
    } else if (const auto offer = selectedAppStoreOffer(); offer && !trim(offer->product.amount).empty()) {
        amountEntry_ = normalizeMoneyAmount(offer->product.amount);
    }
    // Comes before the purchase is created, because a QCoro task runs at once up to its first
    // suspension and the loading step should already be set by then.
    enterAppStoreLoading();
    auto purchase = request_.plan ? appStorePurchases_->buySubscription(*request_.plan)
                                  : appStorePurchases_->buyBalanceTopUp(selectedAppStoreProductId_);
    auto running = runAppStorePurchase(std::move(purchase));
    co_await std::move(running);
}

QCoro::Task<> PaymentSheetState::restoreAppStorePurchase() {
    // Restoring applies to a plan only; a balance top-up has nothing to restore here.
    if (!appStorePurchases_ || !request_.plan) co_return;
    enterAppStoreLoading();
    auto purchase = appStorePurchases_->restoreSubscription(*request_.plan);
    auto running = runAppStorePurchase(std::move(purchase));
    co_await std::move(running);
}

void PaymentSheetState::enterAppStoreLoading() {
    // Shared by buying and restoring. It also wipes the error text and the created flag of an
    // earlier attempt, so neither shows beside the new one.
    method_ = kMethodAppleIap;
    step_ = PaymentStep::loading;
    errorText_.clear();
    paymentCreated_ = false;
    changed();
}

QCoro::Task<> PaymentSheetState::runAppStorePurchase(QCoro::Task<AppStorePurchaseResult> purchase) {
    const auto alive = alive_.token();
    auto settled = settle(std::move(purchase));
    const auto outcome = co_await std::move(settled);
    if (!alive || !shown_) co_return;
    // Failures come in two forms: an error thrown by the purchase ends here, while a result that
    // arrives with success false gets its text in applyAppStoreResult().
    if (!outcome.ok()) {
        step_ = PaymentStep::error;
        errorText_ = paymentErrorTextFor(outcome.error()).toStdString();
        changed();
        co_return;
    }
    auto applying = applyAppStoreResult(outcome.value());
    co_await std::move(applying);
}

QCoro::Task<> PaymentSheetState::applyAppStoreResult(AppStorePurchaseResult result) {
    if (!shown_) co_return;
    if (result.success) {
        // The account is refreshed while the loading step is still showing, and success appears
        // only afterwards. The sheet may close during this wait too, hence the second check.
        if (result.balanceConfirmation) {
            const auto alive = alive_.token();
            auto refreshing = deps_.store.refreshAccount();
            co_await std::move(refreshing);
            if (!alive || !shown_) co_return;
        }
        step_ = PaymentStep::success;
        errorText_.clear();
        paymentCreated_ = false;
    } else {
        step_ = PaymentStep::error;
        errorText_ = appStoreResultErrorText(result, currentAppLocalizations()).toStdString();
    }
    changed();
}

// ---- links -----------------------------------------------------------------------------------------

QCoro::Task<bool> PaymentSheetState::openPaymentLink(std::string link, bool viaTelegram) {
    auto opening = zelvo::openPaymentLink(deps_.openLink, deps_.telegram, std::move(link), viaTelegram);
    co_return co_await std::move(opening);
}

QCoro::Task<> PaymentSheetState::openInvoiceOnce() {
    const std::string url = paymentUrl();
    if (url.empty() || lastOpenedInvoiceUrl_ == url) co_return;
    // Noted before the wait, so a second call for the same link during the opening returns at
    // once.
    lastOpenedInvoiceUrl_ = url;
    const auto alive = alive_.token();
    auto opening = settle(openPaymentLink(url, true));
    const auto outcome = co_await std::move(opening);
    if (outcome.ok()) co_return;
    // A failed opening clears the note so that the link can be tried again. Only this line needs
    // the object; the warning is logged even when the sheet is gone.
    if (alive) lastOpenedInvoiceUrl_.reset();
    Log::warning(kLogTag, "⚠️ Could not open payment link: " + describe(outcome.error()).textForm);
}

QCoro::Task<> PaymentSheetState::openTelegramTopUp() {
    // Without a linked Telegram account the call starts linking instead and opens nothing; if the
    // opener gave no callback, nothing happens.
    if (!request_.telegramLinked) {
        const auto link = request_.onLinkTelegram;
        if (link) link();
        co_return;
    }
    auto opening = settle(openPaymentLink(telegramTopUpBotLink(deps_.telegram).toString().toStdString(), true));
    // The code after this wait uses no member, so it needs no alive token.
    const auto outcome = co_await std::move(opening);
    if (!outcome.ok()) Log::warning(kLogTag, "⚠️ Could not open Telegram top-up bot: " + describe(outcome.error()).textForm);
}

}  // namespace zelvo
