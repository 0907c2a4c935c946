// The proofs of identity that Apple and Google sign-in hand to the backend, and the sign-in requests
// made from them.
#pragma once

#include <optional>
#include <string>

#include "app/api/schema/usermanager_auth.pb.h"

namespace zelvo {

struct AppleIdentity {
    std::string identityToken;  // not empty
    std::string rawNonce;       // the nonce given to Apple, sent unchanged as `ssoNonce`
    std::optional<std::string> userIdentifier;
    std::optional<std::string> email;
};

struct GoogleIdentity {
    std::string idToken;  // not empty
    std::string subject;  // the Google account id
    std::string email;
};

// The trimmed e-mail, else "Apple" / "Google".
std::string appleIdentityLabel(const AppleIdentity& identity);
std::string googleIdentityLabel(const GoogleIdentity& identity);

// Method 5 (SSO) with the provider, subject, identity token and, for Apple, the nonce.
usermanager::AuthenticateRequest buildAppleAuthenticateRequest(const AppleIdentity& identity);
usermanager::AuthenticateRequest buildGoogleAuthenticateRequest(const GoogleIdentity& identity);

}  // namespace zelvo
