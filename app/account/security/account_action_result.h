// The outcome of an account change (set login and password, link an e-mail, link Telegram) as the
// screens show it, and the texts of its failures.
//
// A refused answer (`success` false) and a failed call both become a result with a localised text
// that is never empty; nothing here throws. The texts follow the app's resolved language
// (currentAppLocalizations), not a screen's.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "app/api/errors/error_codes.h"
#include "engine/core/errors.h"

namespace zelvo {

class AppLocalizations;

// An account change attempted outside the 10-minute confirmation window. Nothing was sent.
class FreshSignInRequiredError : public Error {
public:
    FreshSignInRequiredError() : Error("A fresh sign-in confirmation is required") {}
    std::string typeName() const override { return "FreshSignInRequiredError"; }
};

struct AccountActionResult {
    bool success = false;
    // On success the server's message as received (may be empty); on failure a text for the user,
    // never empty.
    QString message;
    // The answer's code as received, or the code derived from a failed call ("" when none).
    std::string errorCode;

    static AccountActionResult fromResponse(std::string_view errorCode, std::string_view message, bool success);
    static AccountActionResult fromError(const Failure& failure);
};

// The common codes, then the Telegram codes, then the account-change codes; none when nothing matches.
std::optional<QString> accountActionErrorTextForCode(const AppLocalizations& texts, std::string_view code);
// The text for a failed account change, in the app's language.
QString accountActionErrorText(const Failure& failure);
// "Could not complete the account action. Try again." in the texts object's language.
QString accountActionFallbackText(const AppLocalizations& texts);

// Whether a refusal says the sign-in must be confirmed again: the code "fresh_session_required", or a
// message that mentions a fresh session.
bool isFreshSessionRequired(std::string_view errorCode, std::string_view message);

}  // namespace zelvo
