// The profile's billing actions beyond the sheets: the plan lookup, the package bought from the
// balance, the two account switches, and the referral card's copies and promo code.
#include <QClipboard>
#include <QGuiApplication>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/payment_errors.h"
#include "app/billing/money/money.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/plans/plans_notices.h"
#include "app/billing/profile/profile_billing_presentation.h"
#include "app/billing/profile/profile_screen_state.h"
#include "engine/async/outcome.h"
#include "engine/core/text.h"

namespace zelvo {

// Looks an id up in three lists, and the first match wins, so an entry in plans_ hides one with
// the same id in latestSubscriptions or subscriptions. The plan is returned as a copy, so it stays
// valid when those lists change later. A missing or empty id, like an unknown one, gives nullopt.
std::optional<SubscriptionPlan> ProfileScreenState::findPlan(const std::optional<std::string>& planId) const {
    if (!planId || planId->empty()) return std::nullopt;
    for (const auto* list : {&plans_.value(), &deps_.account.latestSubscriptions().value(),
                             &deps_.account.subscriptions().value()})
        for (const auto& plan : *list)
            if (plan.id == *planId) return plan;
    return std::nullopt;
}

// True means the purchase went through. False covers a failed call, too little balance and a
// refusal, each with its own notice, but also a screen state that ended while waiting, which shows
// nothing. The package is taken by value because a coroutine's reference parameter could outlive
// the caller's object.
QCoro::Task<bool> ProfileScreenState::buyTrafficPackageWithBalance(TrafficPackageView package) {
    const auto alive = alive_.token();
    auto buying = settle(deps_.account.purchaseTrafficPackageWithBalance(creditedBytesOf(package), package.packageId));
    const auto answer = co_await std::move(buying);
    // From here on members are used, so the token has to be checked before texts() or showNotice.
    if (!alive) co_return false;
    if (!answer.ok()) {
        showNotice(paymentErrorTextFor(Failure(answer.error()), texts()), true, kPurchaseNoticeDuration);
        co_return false;
    }
    // The call itself worked here, but the answer can still be a refusal. Lack of funds is tested
    // first to get its own text instead of the general one built from the error code.
    if (answer.value().insufficient_funds()) {
        showNotice(plans_notices::notEnoughFunds(texts()), true, kPurchaseNoticeDuration);
        co_return false;
    }
    // The payment sheet shows a paid package itself.
    if (answer.value().success()) co_return true;
    showNotice(paymentErrorMessage(answer.value().error_code(), answer.value().message(), texts()), true,
               kPurchaseNoticeDuration);
    co_return false;
}

// Shared run of both account switches: one change at a time per busy flag, then one of two
// notices. The notices come in as finished strings, so they keep the language that was current
// when the switch was used, even if it changes during the request.
QCoro::Task<> ProfileScreenState::toggleSwitch(Observable<bool>& busy, std::function<QCoro::Task<>()> change,
                                               QString successNotice, QString failedNotice) {
    if (busy.value()) co_return;
    const auto alive = alive_.token();
    // Set before change() is called, so a second tap during the request ends at the check above.
    busy.set(true);
    auto changing = settle(change());
    const auto changed = co_await std::move(changing);
    // Both callers pass a flag that is a member of this object, so once the object is gone the
    // flag must not be reset either.
    if (!alive) co_return;
    if (changed.ok()) showNotice(successNotice, false);
    else showNotice(failedNotice, true);
    busy.set(false);
}

// Not a coroutine itself: it hands its arguments to toggleSwitch and returns that task. The lambda
// captures the store pointer and the wanted value by copy, so it needs neither this nor the local
// variables after the return.
QCoro::Task<> ProfileScreenState::toggleAutoRenew(bool enabled) {
    AccountStore* account = &deps_.account;
    return toggleSwitch(
        autoRenewBusy_, [account, enabled] { return account->setAutoRenew(enabled); },
        enabled ? pick(texts(), {"Auto-renewal enabled", "Автопродление включено", "自动续订已启用",
                                 "تم تفعيل التجديد التلقائي"})
                : pick(texts(), {"Auto-renewal disabled", "Автопродление выключено", "自动续订已关闭",
                                 "تم إيقاف التجديد التلقائي"}),
        pick(texts(), {"Could not change auto-renewal. Try again.",
                       "Не получилось изменить автопродление. Попробуйте ещё раз.", "无法更改自动续订。请重试。",
                       "تعذر تغيير التجديد التلقائي. حاول مرة أخرى."}));
}

// Same pattern as toggleAutoRenew but with its own busy flag, so the two switches do not block
// each other.
QCoro::Task<> ProfileScreenState::toggleTrafficAutoTopUp(bool enabled) {
    AccountStore* account = &deps_.account;
    return toggleSwitch(
        trafficAutoTopUpBusy_, [account, enabled] { return account->setTrafficAutoTopUp(enabled); },
        enabled ? pick(texts(), {"Traffic auto top-up enabled.", "Автопополнение трафика включено.",
                                 "已开启流量自动补充。", "تم تفعيل التعبئة التلقائية للبيانات."})
                : pick(texts(), {"Traffic auto top-up disabled.", "Автопополнение трафика выключено.",
                                 "已关闭流量自动补充。", "تم إيقاف التعبئة التلقائية للبيانات."}),
        pick(texts(), {"Could not change traffic auto top-up. Try again.",
                       "Не удалось изменить автопополнение трафика. Попробуйте ещё раз.",
                       "无法更改流量自动补充。请重试。", "تعذر تغيير التعبئة التلقائية للبيانات. حاول مرة أخرى."}));
}

// Copies the text without outer white space, so " AB12 " becomes "AB12". Blank text leaves the
// clipboard as it was and shows no notice.
void ProfileScreenState::copyText(const QString& text, const QString& notice) {
    const QString clean = text.trimmed();
    if (clean.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(clean);
    showNotice(notice, false);
}

void ProfileScreenState::copyReferralLink(const QString& link) {
    copyText(link, pick(texts(), {"Referral link copied", "Реферальная ссылка скопирована", "邀请链接已复制",
                                  "تم نسخ رابط الإحالة"}));
}

void ProfileScreenState::copyPromoCode(const QString& code) {
    copyText(code, pick(texts(), {"Promo code copied", "Промокод скопирован", "优惠码已复制", "تم نسخ الرمز الترويجي"}));
}

// Runs in a fixed order: feature gate, check for an empty code, request, message. The flag in
// promoMessage_ is true for an empty code or a failure and false for an applied or already
// redeemed one. promoApplying_ is raised only after the early returns, so none of them has to
// lower it.
QCoro::Task<> ProfileScreenState::applyPromoCode() {
    if (promoApplying_.value()) co_return;
    const auto alive = alive_.token();
    auto gate = ensureFeatureEnabled(kPromoCodeFeature);
    // The token is tested before promoApplying_ below, since that member must not be read once the
    // object is gone.
    const bool allowed = co_await std::move(gate);
    // A second apply may have started while the gate was asked.
    if (!allowed || !alive || promoApplying_.value()) co_return;
    // Read after the gate, so edits made while it was asked still count. The local copy keeps
    // later typing out of the request.
    const QString code = promoCodeField_.trimmed();
    if (code.isEmpty()) {
        promoMessage_.set({pick(texts(), {"Enter a promo code.", "Введите промокод.", "请输入优惠码。", "أدخل رمزا ترويجيا."}),
                           true});
        co_return;
    }
    promoApplying_.set(true);
    // Clears the previous result so that it does not stand beside a running request.
    promoMessage_.set({});
    auto applying = settle(deps_.payments.applyPromoCode(code.toStdString()));
    const auto applied = co_await std::move(applying);
    if (!alive) co_return;
    if (applied.ok()) {
        const PromoCodeResult& result = applied.value();
        // A repeated code arrives as a successful answer, so it must be told apart here, or the
        // user would read that money was added.
        if (result.alreadyRedeemed) {
            promoMessage_.set({pick(texts(), {"This promo code has already been applied.", "Этот промокод уже применён.",
                                              "此优惠码已应用。", "تم تطبيق هذا الرمز الترويجي من قبل."}),
                               false});
        } else {
            const QString amount = QString::fromStdString(normalizeMoneyAmount(result.amountRub));
            promoMessage_.set({pick(texts(), {"+%1 ₽ added to your balance.", "+%1 ₽ зачислено на баланс.",
                                              "+%1 ₽ 已加入余额。", "تمت إضافة +%1 ₽ إلى رصيدك."})
                                   .arg(amount),
                               false});
        }
    } else {
        // A refusal's text is its own; any other failure (a lost connection, a time-out) gets the
        // payment text for it, never the transport's words.
        promoMessage_.set({paymentErrorTextFor(Failure(applied.error()), texts()), true});
    }
    // Reached after success and failure alike, which lets the user try again.
    promoApplying_.set(false);
}

}  // namespace zelvo
