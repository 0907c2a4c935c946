/*
 * Copies the parts a caller filled in onto a fresh protobuf message, where each optional decides
 * whether its setter runs.
 */
#include "app/account/auth/authenticate_request.h"

namespace zelvo {

usermanager::AuthenticateRequest buildAuthenticateRequest(const AuthenticateRequestParts& parts) {
    usermanager::AuthenticateRequest request;
    // Set without a condition, so a caller that leaves `method` alone sends
    // AUTH_METHOD_UNSPECIFIED; which parts go with which method is the caller's choice.
    request.set_method(parts.method);
    if (parts.email) request.set_email(*parts.email);
    if (parts.code) request.set_code(*parts.code);
    if (parts.login) request.set_login(*parts.login);
    if (parts.password) request.set_password(*parts.password);
    if (parts.seedPhrase) request.set_seed_phrase(*parts.seedPhrase);
    if (parts.ssoProvider) request.set_sso_provider(*parts.ssoProvider);
    if (parts.ssoSubject) request.set_sso_subject(*parts.ssoSubject);
    if (parts.ssoIdentityToken) request.set_sso_identity_token(*parts.ssoIdentityToken);
    if (parts.ssoNonce) request.set_sso_nonce(*parts.ssoNonce);
    return request;
}

}  // namespace zelvo
