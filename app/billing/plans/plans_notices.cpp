/*
 * Holds the wording of the purchase and bonus notices; each function returns a finished text for
 * the caller to show and changes nothing. Most are one pick among the four languages. bonusGranted
 * first chooses its case from the server answer's flags, and paidFromBalance builds its sentence
 * around the plan name.
 */
#include "app/billing/plans/plans_notices.h"

#include "app/shell/l10n/app_localizations.h"

namespace zelvo::plans_notices {

QString telegramRequired(const AppLocalizations& texts) {
    return pick(texts, {"Link or sign in with Telegram first.", "Сначала войдите или привяжите Telegram.",
                        "请先绑定或使用 Telegram 登录。", "اربط Telegram أو سجل الدخول به أولا."});
}

QString bonusGranted(const AppLocalizations& texts, const usermanager::ClaimChannelSubscriptionRewardResponse& answer) {
    // The order decides when both flags are set: an answer that is extended and claimed reads as
    // an extension, since this test comes first.
    if (answer.extended_existing_subscription())
        return pick(texts, {"Subscription extended by 3 days.", "Подписка продлена на 3 дня.", "订阅已延长 3 天。",
                            "تم تمديد الاشتراك 3 أيام."});
    if (answer.claimed())
        return pick(texts, {"Trial bonus activated for 3 days.", "Тестовая подписка активирована на 3 дня.",
                            "3 天测试订阅已激活。", "تم تفعيل الاشتراك التجريبي لمدة 3 أيام."});
    // Reached only with both flags false. It is still a normal answer; a call that failed has its
    // own text in bonusCallFailed.
    return pick(texts, {"The 3-day channel bonus has already been issued for this account.",
                        "Бонус канала на 3 дня уже выдан для этого аккаунта.", "此账号已领取过 3 天频道奖励。",
                        "تم إصدار مكافأة القناة لمدة 3 أيام لهذا الحساب بالفعل."});
}

QString bonusCallFailed(const AppLocalizations& texts) {
    return pick(texts, {"Could not grant the 3-day bonus. Try again in a moment.",
                        "Не получилось выдать бонус на 3 дня. Попробуйте ещё раз позже.", "无法领取 3 天奖励。请稍后重试。",
                        "تعذر تطبيق مكافأة 3 أيام. حاول مرة أخرى بعد قليل."});
}

QString notEnoughFunds(const AppLocalizations& texts) {
    return pick(texts, {"Not enough funds in the account.", "Недостаточно средств на счете.", "账户余额不足。",
                        "لا توجد أموال كافية في الحساب."});
}

QString paidFromBalance(const AppLocalizations& texts, const QString& planName) {
    // The name stands inside the sentence, with different words before and after it in each
    // language, so whole sentences are joined here instead of a translated prefix. The name is
    // used as given and should already be in the same language. Arabic is the default branch,
    // which also gives a language added later some text.
    switch (texts.language()) {
        case AppLanguage::ru: return "Подписка " + planName + " оплачена с баланса";
        case AppLanguage::zh: return "订阅 " + planName + " 已从余额支付";
        case AppLanguage::en: return "Subscription " + planName + " paid from balance";
        default: return "تم دفع اشتراك " + planName + " من الرصيد";
    }
}

QString balancePaymentFailed(const AppLocalizations& texts) {
    return pick(texts, {"Could not pay for the subscription from the balance.", "Не удалось оплатить подписку с баланса.",
                        "无法从余额支付订阅。", "تعذر دفع الاشتراك من الرصيد."});
}

}  // namespace zelvo::plans_notices
