/*
 * Chooses the text shown for a refused client version: the policy state's own message,
 * untranslated, or a fixed sentence kept in four languages.
 */
#include "app/account/policy/client_version_refusal.h"

namespace zelvo {

QString clientVersionRefusalText(const AppLocalizations& texts) {
    return pick(texts, {"This version is no longer supported. Update Zelvo VPN to continue.",
                        "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить.",
                        "当前版本已不再受支持。请更新 Zelvo VPN 后继续。",
                        "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."});
}

QString clientVersionRefusalMessage(const ClientVersionPolicyState& state, const AppLocalizations& texts) {
    const std::string message = state.displayMessage();
    // Only a message of zero length falls back; one made of blanks is shown as it is.
    return message.empty() ? clientVersionRefusalText(texts) : QString::fromStdString(message);
}

}  // namespace zelvo
