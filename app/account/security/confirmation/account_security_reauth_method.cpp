/*
 * Picks the way to confirm a sign-in by testing the account's status first, and the last sign-in
 * label only when the status offers nothing.
 */
#include "app/account/security/confirmation/account_security_reauth_method.h"

#include "engine/core/text.h"

namespace zelvo {

AccountSecurityReauthMethod chooseReauthMethod(const AccountSecurityStatus& status,
                                               const std::optional<std::string>& lastAuthMethod) {
    using Method = AccountSecurityReauthMethod;
    // An address left empty by trimming counts as absent, and the checks below go on.
    if (status.verifiedEmail && !trimmed(*status.verifiedEmail).empty()) return Method::email;
    if (status.passwordConfigured) return Method::password;
    if (status.telegramLinked) return Method::telegram;
    // A missing label becomes an empty string, which matches no comparison and so ends in
    // unavailable.
    const std::string method = lastAuthMethod.value_or(std::string());
    if (method == "telegram") return Method::telegram;
    if (method == "apple_sso" || method == "register_apple_sso") return Method::apple;
    if (method == "google_sso" || method == "register_google_sso") return Method::google;
    if (method == "seed_phrase" || method == "register_seed_phrase") return Method::seedPhrase;
    return Method::unavailable;
}

}  // namespace zelvo
