/*
 * Turns an Apple or Google identity into the label shown for the account and into the backend's
 * SSO sign-in request. Both requests go through buildAuthenticateRequest and differ in the
 * provider key, in where the subject comes from and in the nonce.
 */
#include "app/account/sign_in_methods/sso_identity.h"

#include "app/account/auth/authenticate_request.h"
#include "engine/core/text.h"

namespace zelvo {

std::string appleIdentityLabel(const AppleIdentity& identity) {
    // An absent address and one made only of spaces both trim to empty, so both give "Apple".
    const std::string email = trimmed(identity.email.value_or(std::string()));
    return email.empty() ? "Apple" : email;
}

std::string googleIdentityLabel(const GoogleIdentity& identity) {
    const std::string email = trimmed(identity.email);
    return email.empty() ? "Google" : email;
}

usermanager::AuthenticateRequest buildAppleAuthenticateRequest(const AppleIdentity& identity) {
    // An absent user identifier travels as an empty subject, not as an error.
    return buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_SSO,
                                     .ssoProvider = "apple",
                                     .ssoSubject = identity.userIdentifier.value_or(std::string()),
                                     .ssoIdentityToken = identity.identityToken,
                                     .ssoNonce = identity.rawNonce});
}

usermanager::AuthenticateRequest buildGoogleAuthenticateRequest(const GoogleIdentity& identity) {
    return buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_SSO,
                                     .ssoProvider = "google",
                                     .ssoSubject = identity.subject,
                                     .ssoIdentityToken = identity.idToken});
}

}  // namespace zelvo
