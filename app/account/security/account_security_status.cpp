/*
 * Derives the security status from the profile and the labels of the last sign-in, makes changed
 * copies of it, and decides whether its confirmation is still fresh. A non-empty profile value
 * comes first for the e-mail and the login, with the identity label filling a gap. The label can
 * fill only one of the two, since an '@' in it decides which.
 */
#include "app/account/security/account_security_status.h"

#include <QString>

#include <array>
#include <string_view>

#include "app/account/store/account_store.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "engine/async/clock.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Identity labels that name a sign-in method, not the account's login.
constexpr std::array<std::string_view, 4> kMethodIdentityLabels = {"seed_phrase", "Telegram", "Apple", "Google"};

std::string lowerCased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

bool isEmailLabel(std::string_view label) { return label.find('@') != std::string_view::npos; }

// The method labels are compared in their exact letter case; any other non-empty label without an
// '@' counts as a login.
bool isLoginLabel(std::string_view label) {
    if (label.empty() || isEmailLabel(label)) return false;
    for (std::string_view method : kMethodIdentityLabels)
        if (label == method) return false;
    return true;
}

// An absent method compares unequal to both strings, so it gives false.
bool isPasswordMethod(const std::optional<std::string>& authMethod) {
    return authMethod == "login_password" || authMethod == "register_login_password";
}

}  // namespace

// An empty optional means "keep", so a flag can be set to false here, but an e-mail or login can
// only be replaced, not removed. The clearing flag is applied last and therefore wins over a
// confirmation given with it.
AccountSecurityStatus AccountSecurityStatus::copyWith(const Changes& changes) const {
    AccountSecurityStatus next = *this;
    if (changes.telegramLinked) next.telegramLinked = *changes.telegramLinked;
    if (changes.verifiedEmail) next.verifiedEmail = changes.verifiedEmail;
    if (changes.login) next.login = changes.login;
    if (changes.passwordConfigured) next.passwordConfigured = *changes.passwordConfigured;
    if (changes.signInConfirmedAt) next.signInConfirmedAt = changes.signInConfirmedAt;
    if (changes.clearSignInConfirmedAt) next.signInConfirmedAt.reset();
    return next;
}

AccountSecurityStatus AccountSecurityStatus::fromAccountStore(const AccountStore& store) {
    const std::optional<usermanager::GetMeResponse>& profile = store.profile().value();
    // The pointer is used only during this call; the status copies the strings it needs and does
    // not depend on the profile afterwards.
    return fromAccount(profile ? &*profile : nullptr, store.identityLabel(), store.authMethod());
}

AccountSecurityStatus AccountSecurityStatus::fromAccount(const usermanager::GetMeResponse* profile,
                                                         const std::optional<std::string>& identityLabel,
                                                         const std::optional<std::string>& authMethod) {
    const std::string label = identityLabel ? trimmed(*identityLabel) : std::string();
    AccountSecurityStatus status;

    // A sign-in through Telegram proves a linked Telegram account even when the profile says otherwise.
    status.telegramLinked = (profile && profile->telegram_linked()) || authMethod == "telegram";

    const std::string profileEmail = profile ? trimmed(profile->email()) : std::string();
    if (!profileEmail.empty())
        status.verifiedEmail = lowerCased(profileEmail);
    else if (isEmailLabel(label))
        status.verifiedEmail = lowerCased(label);

    // E-mail and login fall back independently: with a profile that has an e-mail but a blank
    // login, the label "blue42" becomes the login while the e-mail still comes from the profile.
    const std::string profileLogin = profile ? trimmed(profile->login()) : std::string();
    if (!profileLogin.empty())
        status.login = profileLogin;
    else if (isLoginLabel(label))
        status.login = label;

    // A loaded profile has the last word here: if it says no password is configured, the result is
    // false even after a sign-in by "login_password". The method label counts only while there is
    // no profile.
    status.passwordConfigured = profile ? profile->password_auth_configured() : isPasswordMethod(authMethod);
    return status;
}

bool isFreshSignIn(const AccountSecurityStatus& status, const Clock& clock) {
    if (!status.signInConfirmedAt) return false;
    // Whole minutes, truncated toward zero, of the monotonic time since the confirmation, the machine's
    // sleep counted. That clock never runs back, so no confirmation lies in the future.
    const auto elapsed = clock.sinceBootNow() - status.signInConfirmedAt->monotonicAt;
    // Truncation makes the limit exact: 9 min 59 s counts as 9 and is fresh, 10 min 0 s counts as
    // 10 and is not.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed);
    return minutes < kFreshSignInWindow;
}

}  // namespace zelvo
