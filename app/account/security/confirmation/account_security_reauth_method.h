// How the user confirms a sign-in before an account change, chosen from what the account has and
// how the user last signed in.
#pragma once

#include <optional>
#include <string>

#include "app/account/security/account_security_status.h"

namespace zelvo {

enum class AccountSecurityReauthMethod { email, password, telegram, apple, google, seedPhrase, unavailable };

// The first that holds: a confirmed e-mail; a password; a linked Telegram; then by the last sign-in
// method label: "telegram"; Apple ("apple_sso", "register_apple_sso"); Google ("google_sso",
// "register_google_sso"); the recovery phrase ("seed_phrase", "register_seed_phrase"); else
// unavailable. E-mail and password come only from the status, Apple, Google and the phrase only from
// the last sign-in.
AccountSecurityReauthMethod chooseReauthMethod(const AccountSecurityStatus& status,
                                               const std::optional<std::string>& lastAuthMethod);

}  // namespace zelvo
