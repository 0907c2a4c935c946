// The identity label kept after a sign-in: what the account is called on the profile screen.
#pragma once

#include <string>

#include "app/api/schema/usermanager_auth.pb.h"

namespace zelvo {

// The first non-blank, non-placeholder attribute among the login, Telegram user name, Apple and Google
// e-mails, user name, display name, name and e-mail (trimmed); else the trimmed identity the user
// signed in with, unless it is blank, the placeholder address or "seed_phrase"; else "Профиль #" and
// the user id; else "Seed аккаунт".
std::string profileLabelFromAuthResponse(const std::string& identity, const usermanager::AuthenticateResponse& response);

}  // namespace zelvo
