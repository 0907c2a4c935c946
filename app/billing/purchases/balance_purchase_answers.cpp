/*
 * Builds the protobuf answers that the client makes without the server, and reads bonus answers
 * from either source. The two builders move their strings into a fresh message, so a caller hands
 * over its copies. A bonus answer is recognised as already claimed by its code first and by its
 * message second, while the error texts depend on the code alone.
 */
#include "app/billing/purchases/balance_purchase_answers.h"

#include "app/shell/l10n/app_localizations.h"
#include "engine/core/text.h"

namespace zelvo {

usermanager::PurchaseSubscriptionWithBalanceResponse insufficientFundsSubscriptionResponse(std::string errorCode,
                                                                                         std::string message,
                                                                                         bool insufficientFunds) {
    usermanager::PurchaseSubscriptionWithBalanceResponse answer;
    answer.set_success(false);
    answer.set_message(std::move(message));
    answer.set_error_code(std::move(errorCode));
    // With false the field is left untouched, so the message keeps the schema's default.
    if (insufficientFunds) answer.set_insufficient_funds(true);
    return answer;
}

usermanager::ClaimChannelSubscriptionRewardResponse alreadyClaimedRewardResponse(std::string errorCode,
                                                                                 std::string message) {
    usermanager::ClaimChannelSubscriptionRewardResponse answer;
    answer.set_success(true);
    answer.set_claimed(false);
    answer.set_message(std::move(message));
    answer.set_error_code(std::move(errorCode));
    return answer;
}

bool isRewardAlreadyClaimed(const usermanager::ClaimChannelSubscriptionRewardResponse& answer) {
    // Codes are compared whole after trimming and lower-casing, so " Already_Claimed " matches but
    // a longer code that merely contains it does not.
    const std::string code = toLowerAscii(trim(answer.error_code()));
    if (code == "already_claimed" || code == "channel_reward_already_claimed" ||
        code == "channel_subscription_reward_already_claimed")
        return true;
    // Fallback for an answer whose code is empty or unlisted: "Reward ALREADY claimed." still
    // counts.
    return QString::fromStdString(trimmed(answer.message())).toLower().contains(QStringLiteral("already claimed"));
}

QString channelRewardErrorText(const AppLocalizations& texts, const std::string& errorCode) {
    // Only trimmed here, so the case of the code matters, unlike in isRewardAlreadyClaimed.
    const std::string code = trimmed(errorCode);
    // The variants stand in the order English, Russian, Chinese, Arabic, which each call to pick
    // here repeats.
    if (code == "telegram_account_required")
        return pick(texts, {"Link or sign in with Telegram first.", "Сначала войдите или привяжите Telegram.",
                            "请先绑定或使用 Telegram 登录。", "اربط Telegram أو سجل الدخول به أولا."});
    if (code == "telegram_channel_subscription_required")
        return pick(texts, {"Subscribe to Zelvo News, then return and try again.",
                            "Подпишитесь на Zelvo News, затем вернитесь и попробуйте снова.",
                            "请订阅 Zelvo News，然后返回重试。", "اشترك في Zelvo News، ثم ارجع وحاول مرة أخرى."});
    // An empty code ends here too.
    return pick(texts, {"Could not grant the 3-day bonus. Try again in a moment.",
                        "Не получилось выдать бонус на 3 дня. Попробуйте ещё раз позже.", "无法领取 3 天奖励。请稍后重试。",
                        "تعذر تطبيق مكافأة 3 أيام. حاول مرة أخرى بعد قليل."});
}

}  // namespace zelvo
