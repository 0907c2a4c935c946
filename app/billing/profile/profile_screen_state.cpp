/*
 * Runs what the profile page does: it refreshes the account, opens sheets through the functions it
 * was given, and reports results as notices. setUp starts the arrival, which is a refresh and then
 * the sheet asked for at construction. The plans and payment sheets follow one pattern: open, wait
 * until closed, refresh everything, and only then pass on an error. A coroutine can still be
 * waiting when the object is gone; the token from alive_, taken beforehand, tells whether members
 * may still be used. Calls wrapped in settle give their failure as a value, so the steps after
 * them still run.
 */
#include "app/billing/profile/profile_screen_state.h"

#include <set>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/policy/client_version_refusal.h"
#include "app/account/security/account_security_controller.h"
#include "app/account/snapshot/profile_mapping.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/payment_errors.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/plans/plan_names.h"
#include "app/billing/plans/plan_offer.h"
#include "app/billing/plans/plans_notices.h"
#include "app/billing/purchases/balance_purchase_answers.h"
#include "app/shell/services/haptics.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

void errorHaptic() { spawn(playErrorHaptic(), "Profile.haptic"); }

}  // namespace

// Gives sheets that show nothing: each call is written to the record, which all the functions
// share and keep alive.
ProfileSheets recordedProfileSheets(std::shared_ptr<ProfileSheetRecord> record) {
    ProfileSheets sheets;
    sheets.showPaymentSheet = [record](QWidget*, ProfilePaymentRequest request) -> QCoro::Task<> {
        // Names the kind of request: a plan by its id first, then a traffic package, and a request
        // with neither is a top-up. The request has to be read here, before it is moved into the
        // record below.
        record->calls.push_back(request.plan             ? "payment:" + request.plan->id
                                : request.trafficPackage ? "payment:package:" + request.trafficPackage->packageId
                                                         : std::string("payment:topUp"));
        record->payments.push_back(std::move(request));
        co_return;
    };
    sheets.showPlansSheet = [record](QWidget*, PlansSheetSource values, PlansSheetActions actions) -> QCoro::Task<> {
        record->calls.push_back("plans");
        record->plansValues.push_back(values);
        record->plansActions.push_back(std::move(actions));
        // Without holdPlans the sheet counts as closed at once. Otherwise the record gets the
        // completer and the call waits, so the record's holder can look at the state while the
        // plans sheet is open.
        if (!record->holdPlans) co_return;
        Completer<void> closed;
        record->plansClosed = closed;
        auto waiting = closed.future();
        co_await std::move(waiting);
    };
    sheets.showSecuritySheet = [record](QWidget*, std::function<QCoro::Task<>()>) -> QCoro::Task<> {
        record->calls.push_back("security");
        co_return;
    };
    sheets.showTransactionHistory = [record](QWidget*) -> QCoro::Task<> {
        record->calls.push_back("history");
        co_return;
    };
    sheets.openNewsChannel = [record] { record->calls.push_back("newsChannel"); };
    sheets.closeTopSheet = [record](QWidget*) { record->calls.push_back("closeTopSheet"); };
    return sheets;
}

ProfileScreenState::ProfileScreenState(ProfileScreenDependencies dependencies, bool openTopUp, bool openSecurity)
    : deps_(std::move(dependencies)), openTopUp_(openTopUp), openSecurity_(openSecurity) {}

ProfileScreenState::~ProfileScreenState() {
    // frameTimer_ is emptied when its callback runs, so a value here means a call is still
    // pending.
    if (frameTimer_) deps_.scheduler->cancel(*frameTimer_);
}

void ProfileScreenState::setUp() {
    // A second call would start a second arrival with its own refresh.
    if (setUp_) return;
    setUp_ = true;
    plans_.set(purchasablePlans());
    // After the first frame.
    frameTimer_ = deps_.scheduler->schedule(std::chrono::milliseconds(0), alive_.guard([this] {
        frameTimer_.reset();
        spawn(handleArrival(), "Profile.handleArrival");
    }));
}

QCoro::Task<> ProfileScreenState::handleArrival() {
    const auto alive = alive_.token();
    // A page opened again shows the balance the server has now, not the one the last page left
    // (a top-up paid in the browser meanwhile).
    auto refreshing = refreshWith(false, true);
    co_await std::move(refreshing);
    // The token is asked before the member, since after the wait the object may no longer exist.
    // arrivalHandled_ keeps the requested sheet from being opened twice.
    if (!alive || arrivalHandled_) co_return;
    if (!openTopUp_ && !openSecurity_) co_return;
    arrivalHandled_ = true;
    // After the next frame.
    frameTimer_ = deps_.scheduler->schedule(std::chrono::milliseconds(0), alive_.guard([this] {
        frameTimer_.reset();
        runArrivalAction();
    }));
}

void ProfileScreenState::runArrivalAction() {
    // When both were asked for, the top-up wins. A payment sheet without a plan is the top-up.
    if (openTopUp_) spawn(openPaymentSheet(), "Profile.openTopUp");
    else spawn(openSecuritySheet(), "Profile.openSecurity");
}

// Merges both lists without repeating an id; the latest list goes first, so its version of a plan
// wins. With latest {A 0, B 299} and current {A 199, B 250} the result is B 299, A 199.
std::vector<SubscriptionPlan> purchasablePlansOf(const std::vector<SubscriptionPlan>& latest,
                                                 const std::vector<SubscriptionPlan>& current) {
    std::vector<SubscriptionPlan> out;
    std::set<std::string> seen;
    // The price is checked before the id is noted, so a plan priced 0 does not block a priced one
    // with the same id: in the example A comes from the second list.
    for (const auto* list : {&latest, &current})
        for (const auto& plan : *list)
            if (plan.price >= 1 && seen.insert(plan.id).second) out.push_back(plan);
    return out;
}

std::vector<SubscriptionPlan> ProfileScreenState::purchasablePlans() const {
    return purchasablePlansOf(deps_.account.latestSubscriptions().value(), deps_.account.subscriptions().value());
}

// A full refresh forces both the session and the balance; refresh(false) loads the balance only
// when none is known yet. The arrival calls refreshWith itself because it wants a fresh balance
// without the full session refresh.
QCoro::Task<> ProfileScreenState::refresh(bool full) { return refreshWith(full, full); }

QCoro::Task<> ProfileScreenState::refreshNow() {
    // A second click or showing during a refresh is ignored, not queued.
    if (refreshing_.value()) co_return;
    const auto alive = alive_.token();
    refreshing_.set(true);
    // A failure thrown from here would skip the line that clears refreshing_ and leave the refresh
    // button disabled; settle turns it into a value.
    auto refreshing = settle(refresh(true));
    co_await std::move(refreshing);
    if (alive) refreshing_.set(false);
}

QCoro::Task<> ProfileScreenState::refreshWith(bool full, bool balance) {
    const auto alive = alive_.token();
    if (auto known = purchasablePlans(); !known.empty()) plans_.set(std::move(known));
    if (deps_.account.isSignedOut()) {
        deps_.payments.reset();
        if (deps_.securityController) deps_.securityController->syncFromAccount(deps_.account);
        co_return;
    }
    AccountStore& account = deps_.account;
    std::optional<QCoro::Task<>> billing;
    if (balance || !deps_.payments.account().value()) billing = deps_.payments.refreshAccount();
    // QCoro tasks start when they are made, so these loads run side by side and the waits below
    // only collect them. Each is settled, so one failure does not cut the waits for the others
    // short.
    auto referral = settle(account.loadReferralInfo());
    auto reward = settle(account.loadChannelRewardStatus());
    auto devices = settle(account.loadDevices());
    auto renew = settle(account.loadAutoRenewStatus());
    auto topUp = settle(account.loadTrafficAutoTopUpStatus());
    auto session = settle(full ? account.refreshSession() : account.refreshInBackground());
    if (billing) co_await settle(std::move(*billing));
    co_await std::move(referral);
    co_await std::move(reward);
    co_await std::move(devices);
    co_await std::move(renew);
    co_await std::move(topUp);
    co_await std::move(session);
    if (!alive) co_return;
    if (deps_.securityController) deps_.securityController->syncFromAccount(deps_.account);
    // The refresh may have brought the plans; a separate load is made only when there are still
    // none. If that load fails, plans_ keeps its value.
    if (auto known = purchasablePlans(); !known.empty()) {
        plans_.set(std::move(known));
        co_return;
    }
    auto loading = settle(deps_.account.loadSubscriptions());
    auto loaded = co_await std::move(loading);
    if (!alive || !loaded.ok()) co_return;
    plans_.set(std::move(loaded).value());
}

QCoro::Task<bool> ProfileScreenState::ensureFeatureEnabled(std::string capability) {
    const auto alive = alive_.token();
    auto checking = deps_.policy.isFeatureAllowed(std::move(capability));
    const bool allowed = co_await std::move(checking);
    // If the object is gone the answer is passed on without a notice, so a caller that gets true
    // still has to check its own token.
    if (allowed || !alive) co_return allowed;
    showNotice(clientVersionRefusalMessage(deps_.policy.state().value(), texts()), true);
    co_return false;
}

// Refreshes the version policy and gives an address only when the mode is neither supported nor
// unknown and the address is not blank. Otherwise the answer is empty.
QCoro::Task<std::optional<std::string>> ProfileScreenState::checkForUpdates() {
    auto refreshing = deps_.policy.refresh(true);
    co_await std::move(refreshing);
    const ClientVersionPolicyState& state = deps_.policy.state().value();
    if (state.mode() == ClientVersionPolicyMode::supported || state.mode() == ClientVersionPolicyMode::unknown)
        co_return std::nullopt;
    std::string url = trimmed(state.updateUrl());
    if (url.empty()) co_return std::nullopt;
    co_return url;
}

QCoro::Task<> ProfileScreenState::openSecuritySheet() {
    const auto alive = alive_.token();
    // A copy, not a reference: a coroutine lambda reads its captures from the function object, so
    // that object has to live in this frame until the sheet is closed. The same holds for the
    // other open methods.
    const auto show = deps_.sheets.showSecuritySheet;
    if (!show || !host()) co_return;
    // The sheet reports a change through this, so no refresh follows its closing, unlike with the
    // plans and payment sheets. The callback can be called after the object is gone, hence the
    // check.
    std::function<QCoro::Task<>()> onChanged = [this, alive]() -> QCoro::Task<> {
        if (!alive) co_return;
        auto refreshing = refresh(true);
        co_await std::move(refreshing);
    };
    auto showing = show(host(), std::move(onChanged));
    co_await std::move(showing);
}

void ProfileScreenState::updatePlansSheet(const PlansSheetSource& values,
                                          const std::function<void(PlansSheetValues&)>& change) {
    // Compares pointers, not contents: an answer that arrives after its sheet was closed, or after
    // another was opened, is dropped.
    if (!values || plansSheetValues_ != values) return;
    // Changes a copy and sets it once, so observers see no half-changed values. The Telegram link
    // is read again because it may have changed while the sheet was open.
    PlansSheetValues next = values->value();
    change(next);
    next.telegramLinked = telegramLinked();
    values->set(std::move(next));
}

QCoro::Task<> ProfileScreenState::openPlansSheet() {
    const auto alive = alive_.token();
    const auto show = deps_.sheets.showPlansSheet;
    if (!show || !host()) co_return;
    const std::vector<SubscriptionPlan> plans = plansPricedAboveZero(purchasablePlans());
    // The sheet starts as loading only when no plan is known; an unknown bonus status counts as
    // not claimed.
    auto values = std::make_shared<Observable<PlansSheetValues>>(PlansSheetValues{
        plans, plans.empty(), telegramLinked(), deps_.account.channelRewardClaimed().value().value_or(false)});
    plansSheetValues_ = values;

    PlansSheetActions actions;
    actions.onClaimBonus = [this, alive]() -> QCoro::Task<bool> {
        if (!alive) co_return false;
        auto claiming = claimChannelBonus();
        co_return co_await std::move(claiming);
    };
    // The security page is what the user asked to see: the plans sheet closes first.
    actions.onLinkTelegram = [this, alive]() -> QCoro::Task<> {
        if (!alive) co_return;
        if (deps_.sheets.closeTopSheet) deps_.sheets.closeTopSheet(host());
        auto opening = openSecuritySheet();
        co_await std::move(opening);
    };
    // The plans sheet closes itself before a plan's payment sheet opens.
    actions.onSelectPlan = [this, alive](SubscriptionPlan plan) -> QCoro::Task<> {
        if (!alive) co_return;
        auto pause = deps_.scheduler->sleep(kPlanPaymentPause);
        co_await std::move(pause);
        if (!alive) co_return;
        auto paying = openPaymentSheet(std::move(plan));
        co_await std::move(paying);
    };
    actions.openNewsChannel = deps_.sheets.openNewsChannel;

    // The sheet is opened now and waited for at the end. It is settled so that an error does not
    // skip the closing refresh; shown.rethrow() passes the error on afterwards.
    auto showing = settle(show(host(), values, std::move(actions)));
    // The sheet is up: the fresh plan list and, signed in, the bonus status, applied while it is open.
    spawn(
        [this, alive, values]() -> QCoro::Task<> {
            auto loading = settle(deps_.account.loadSubscriptions());
            auto loaded = co_await std::move(loading);
            if (!alive || plansSheetValues_ != values) co_return;
            if (!loaded.ok()) {
                // A failed load keeps the plans on show and only ends the loading state.
                updatePlansSheet(values, [](PlansSheetValues& next) { next.loading = false; });
                co_return;
            }
            std::vector<SubscriptionPlan> fresh = plansPricedAboveZero(loaded.value());
            plans_.set(fresh);
            updatePlansSheet(values, [&](PlansSheetValues& next) {
                next.plans = fresh;
                next.loading = false;
            });
        },
        "Profile.loadPlansForSheet");
    if (!deps_.account.isSignedOut())
        spawn(
            [this, alive, values]() -> QCoro::Task<> {
                auto loading = settle(deps_.account.loadChannelRewardStatus());
                co_await std::move(loading);
                if (!alive) co_return;
                updatePlansSheet(values, [&](PlansSheetValues& next) {
                    next.rewardClaimed = deps_.account.channelRewardClaimed().value().value_or(false);
                });
            },
            "Profile.loadRewardForSheet");
    const auto shown = co_await std::move(showing);
    if (!alive) co_return;
    // Another plans sheet may have taken the field meanwhile; its values must not be cleared.
    if (plansSheetValues_ == values) plansSheetValues_.reset();
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    shown.rethrow();
}

// The balance load is started first and awaited last, so the payment methods load beside it.
// Failures end here and do not reach the sheet.
QCoro::Task<> ProfileScreenState::prefetchBilling(bool withPaymentMethods) {
    auto account = settle(deps_.payments.refreshAccount());
    if (withPaymentMethods) {
        auto methods = settle(deps_.payments.loadPaymentMethods());
        co_await std::move(methods);
    }
    co_await std::move(account);
}

QCoro::Task<> ProfileScreenState::openPaymentSheet(std::optional<SubscriptionPlan> plan) {
    const auto alive = alive_.token();
    auto gate = ensureFeatureEnabled(kPaymentFeature);
    const bool allowed = co_await std::move(gate);
    if (!allowed || !alive) co_return;
    const auto show = deps_.sheets.showPaymentSheet;
    if (!show || !host()) co_return;
    // Runs beside the sheet, which does not wait for it. Payment methods are fetched only with a
    // plan; a top-up gets the balance alone.
    spawn(prefetchBilling(plan.has_value()), "Profile.prefetchBilling");
    ProfilePaymentRequest request;
    request.plan = std::move(plan);
    request.telegramLinked = deps_.securityController && deps_.securityController->currentStatus().telegramLinked;
    // The payment sheet stays open: the security page shows above it and it comes back after.
    request.onLinkTelegram = [this, alive] {
        if (alive) spawn(openSecuritySheet(), "Profile.openSecurity");
    };
    request.onPayPlanFromBalance = [this, alive](SubscriptionPlan chosen) -> QCoro::Task<bool> {
        if (!alive) co_return false;
        auto paying = paySubscriptionFromBalance(std::move(chosen));
        co_return co_await std::move(paying);
    };
    auto showing = settle(show(host(), std::move(request)));
    const auto shown = co_await std::move(showing);
    if (!alive) co_return;
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    shown.rethrow();
}

QCoro::Task<> ProfileScreenState::openTrafficPackagePayment(TrafficPackageView package) {
    const auto alive = alive_.token();
    auto gate = ensureFeatureEnabled(kPaymentFeature);
    const bool allowed = co_await std::move(gate);
    // Besides passing the gate the package itself must be on sale; one that is not ends here
    // without a notice.
    if (!allowed || !alive || !package.purchaseEnabled) co_return;
    const auto show = deps_.sheets.showPaymentSheet;
    if (!show || !host()) co_return;
    spawn(prefetchBilling(true), "Profile.prefetchBilling");
    ProfilePaymentRequest request;
    request.trafficPackage = package;
    request.telegramLinked = deps_.securityController && deps_.securityController->currentStatus().telegramLinked;
    request.onLinkTelegram = [this, alive] {
        if (alive) spawn(openSecuritySheet(), "Profile.openSecurity");
    };
    request.onPayFromBalance = [this, alive, package]() -> QCoro::Task<bool> {
        if (!alive) co_return false;
        auto buying = buyTrafficPackageWithBalance(package);
        co_return co_await std::move(buying);
    };
    auto showing = settle(show(host(), std::move(request)));
    const auto shown = co_await std::move(showing);
    if (!alive) co_return;
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    shown.rethrow();
}

QCoro::Task<> ProfileScreenState::openTransactionHistory() {
    const auto alive = alive_.token();
    auto gate = ensureFeatureEnabled(kPaymentFeature);
    const bool allowed = co_await std::move(gate);
    if (!allowed || !alive) co_return;
    const auto show = deps_.sheets.showTransactionHistory;
    if (!show || !host()) co_return;
    auto showing = show(host());
    co_await std::move(showing);
}

// Tries the login, the email, then the identity label, and takes the first that is neither blank
// nor a placeholder email. A blank login, a placeholder email and the label "user7" give "user7";
// with none left the word for account is used.
QString ProfileScreenState::accountDisplayName(const std::optional<usermanager::GetMeResponse>& profile) const {
    std::vector<std::string> candidates;
    if (profile) {
        candidates.push_back(profile->login());
        candidates.push_back(profile->email());
    }
    candidates.push_back(deps_.account.identityLabel().value_or(""));
    for (const auto& candidate : candidates) {
        const std::string name = trimmed(candidate);
        if (!name.empty() && !isPlaceholderEmail(name)) return QString::fromStdString(name);
    }
    return pick(texts(), {"Account", "Аккаунт", "账号", "الحساب"});
}

void ProfileScreenState::signOut() {
    // The logout gets the account's pointer and not this, so it does not depend on this object
    // still existing after deps_.leave().
    AccountStore* account = &deps_.account;
    spawn([account] { return account->logout(); }, "Profile.signOut");
    if (deps_.leave) deps_.leave();
}

bool ProfileScreenState::telegramLinked() const {
    if (deps_.securityController) {
        deps_.securityController->syncFromAccount(deps_.account);
        if (deps_.securityController->currentStatus().telegramLinked) return true;
    }
    // An account signed in through Telegram counts as linked even if the controller does not say
    // so. With no sign-in method known the comparison is false.
    return deps_.account.authMethod() == std::optional<std::string>("telegram");
}

void ProfileScreenState::showNotice(const QString& text, bool isError, std::chrono::milliseconds duration) {
    if (isError) errorHaptic();
    notice_.set(ProfileNotice{++noticeSerial_, text, isError, duration});
}

// Has four endings with a notice: the call failed, too little balance, paid, or refused with a
// code. Only paid gives true. If the page is gone there is no notice and the answer is false.
QCoro::Task<bool> ProfileScreenState::paySubscriptionFromBalance(SubscriptionPlan plan) {
    const auto alive = alive_.token();
    auto paying = settle(deps_.account.purchaseSubscriptionWithBalance(plan.id));
    const auto answer = co_await std::move(paying);
    if (!alive) co_return false;
    if (!answer.ok()) {
        showNotice(paymentErrorTextFor(Failure(answer.error()), texts()), true, kPurchaseNoticeDuration);
        co_return false;
    }
    if (answer.value().insufficient_funds()) {
        showNotice(plans_notices::notEnoughFunds(texts()), true, kPurchaseNoticeDuration);
        co_return false;
    }
    if (answer.value().success()) {
        showNotice(plans_notices::paidFromBalance(texts(), planDisplayName(texts(), plan)), false, kPurchaseNoticeDuration);
        co_return true;
    }
    showNotice(paymentErrorMessage(answer.value().error_code(), answer.value().message(), texts()), true,
               kPurchaseNoticeDuration);
    co_return false;
}

QCoro::Task<bool> ProfileScreenState::claimChannelBonus() {
    const auto alive = alive_.token();
    // Without a Telegram link the claim is not sent. The security sheet opens instead, and the
    // answer is false even if the link is made there, so the user has to claim again.
    if (!telegramLinked()) {
        showNotice(plans_notices::telegramRequired(texts()), false);
        auto opening = openSecuritySheet();
        co_await std::move(opening);
        co_return false;
    }
    auto claiming = settle(deps_.account.claimChannelSubscriptionReward());
    const auto answer = co_await std::move(claiming);
    if (!alive) co_return false;
    if (!answer.ok()) {
        showNotice(plans_notices::bonusCallFailed(texts()), true);
        co_return false;
    }
    if (answer.value().success()) {
        showNotice(plans_notices::bonusGranted(texts(), answer.value()), false);
        auto refreshing = refresh(true);
        co_await std::move(refreshing);
        co_return true;
    }
    showNotice(channelRewardErrorText(texts(), answer.value().error_code()), true);
    co_return false;
}

}  // namespace zelvo
