// The sign-in request of every form method, and the labels a sign-in is remembered by.
//
// The label says how the user signed in (and whether it was an account creation); it is kept as
// AccountStore::authMethod, persisted as `auth_method` and reported with the login event. Sign-in and
// account creation send the same request; whether an account is created is the server's decision.
#pragma once

#include <optional>
#include <string>

#include "app/api/schema/usermanager_auth.pb.h"

namespace zelvo {

namespace authMethodLabel {
inline constexpr const char* emailOtp = "email_otp";
inline constexpr const char* registerEmailOtp = "register_email_otp";
inline constexpr const char* loginPassword = "login_password";
inline constexpr const char* registerLoginPassword = "register_login_password";
inline constexpr const char* seedPhrase = "seed_phrase";
inline constexpr const char* registerSeedPhrase = "register_seed_phrase";
inline constexpr const char* appleSso = "apple_sso";
inline constexpr const char* registerAppleSso = "register_apple_sso";
inline constexpr const char* googleSso = "google_sso";
inline constexpr const char* registerGoogleSso = "register_google_sso";
inline constexpr const char* telegram = "telegram";
}  // namespace authMethodLabel

// The identity a recovery-phrase sign-in passes: never shown, the label falls back to the user id.
inline constexpr const char* kRecoveryPhraseIdentity = "seed_phrase";

// The named parts of a request. An absent part leaves its field unset; an empty text is sent empty.
// The device fields are added by the API client.
struct AuthenticateRequestParts {
    usermanager::AuthenticationMethod method = usermanager::AUTH_METHOD_UNSPECIFIED;
    std::optional<std::string> email;
    std::optional<std::string> code;
    std::optional<std::string> login;
    std::optional<std::string> password;
    std::optional<std::string> seedPhrase;
    std::optional<std::string> ssoProvider;
    std::optional<std::string> ssoSubject;
    std::optional<std::string> ssoIdentityToken;
    std::optional<std::string> ssoNonce;
};

usermanager::AuthenticateRequest buildAuthenticateRequest(const AuthenticateRequestParts& parts);

}  // namespace zelvo
