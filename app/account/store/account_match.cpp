/*
 * Decides whether a sign-in answer names the user of the current session, and words the refusal.
 * Both id readers trim and treat a blank id as missing before trying their second source;
 * matchAccount then compares the two results.
 */
#include "app/account/store/account_match.h"

#include "app/shell/l10n/app_localizations.h"
#include "engine/core/text.h"

namespace zelvo {

std::string answerUserId(const usermanager::AuthenticateResponse& answer) {
    std::string id = trimmed(answer.user_id());
    if (!id.empty()) return id;
    const auto found = answer.attrs().find("user.id");
    // The attribute is read only when the field is blank; if it is blank too, the result is empty
    // and the match is unproven.
    return found == answer.attrs().end() ? std::string() : trimmed(found->second);
}

std::optional<std::string> signedInUserId(const std::optional<std::string>& storedUserId,
                                          const std::optional<usermanager::GetMeResponse>& profile) {
    if (storedUserId) {
        // A blank stored id does not end the search; the profile is still asked.
        std::string id = trimmed(*storedUserId);
        if (!id.empty()) return id;
    }
    if (profile) {
        std::string id = trimmed(profile->user_id());
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

AccountMatch matchAccount(const std::optional<std::string>& signedInUser, const usermanager::AuthenticateResponse& answer) {
    const std::string answered = answerUserId(answer);
    // Tested before the comparison, which needs both ids. Only the answer's id is trimmed here, so
    // the caller passes an id that is already trimmed, as signedInUserId returns it: " 42 " in the
    // answer then matches "42".
    if (!signedInUser || answered.empty()) return AccountMatch::unproven;
    return answered == *signedInUser ? AccountMatch::same : AccountMatch::another;
}

QString accountMismatchText(AccountMatch match, const AppLocalizations& texts) {
    if (match == AccountMatch::another)
        return pick(texts, {"These sign-in details belong to another account. Use the details of the account you "
                            "are signed in to.",
                            "Эти данные для входа принадлежат другому аккаунту. Используйте данные аккаунта, в "
                            "который вы вошли.",
                            "这些登录信息属于另一个账户。请使用您当前登录账户的信息。",
                            "بيانات تسجيل الدخول هذه تخص حسابا آخر. استخدم بيانات الحساب الذي سجلت الدخول إليه."});
    return pick(texts, {"Could not confirm that these sign-in details belong to the account you are signed in to.",
                        "Не удалось убедиться, что эти данные для входа принадлежат аккаунту, в который вы вошли.",
                        "无法确认这些登录信息属于您当前登录的账户。",
                        "تعذر التأكد من أن بيانات تسجيل الدخول هذه تخص الحساب الذي سجلت الدخول إليه."});
}

QString accountMismatchText(AccountMatch match) { return accountMismatchText(match, currentAppLocalizations()); }

}  // namespace zelvo
