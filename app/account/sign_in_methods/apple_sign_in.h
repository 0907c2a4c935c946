// Sign in with Apple over the Apple sign-in plugin (a platform service reached by method name):
//   "isAvailable"           -> bool
//   "getAppleIDCredential"  {"scopes": ["email"], "nonce": text}
//                           -> {"identityToken", "userIdentifier", "email"} (each text or null)
// The plugin refuses with PlatformError; an authorization failure has a code beginning with
// "authorization/", and the user's cancellation is exactly "authorization/canceled".
#pragma once

#include <exception>
#include <memory>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/sign_in_methods/sso_identity.h"

namespace zelvo {

class PlatformService;

inline constexpr const char* kAppleAuthorizationPrefix = "authorization/";
inline constexpr const char* kAppleAuthorizationCanceled = "authorization/canceled";

// 32 characters, each drawn by a secure random index from the 64-character nonce alphabet.
std::string generateAppleNonce();
// The alphabet: digits, capitals without W, small letters, "-", "." and "_".
const std::string& appleNonceAlphabet();

// The user closed the Apple dialog: the canceled authorization code, or for any other error a text
// naming that code or "user canceled authorization" (either spelling).
bool isAppleSignInCancelled(const std::exception_ptr& error);

// Whether the plugin can sign in on this machine; any failure counts as no.
QCoro::Task<bool> isAppleSignInAvailable(std::shared_ptr<PlatformService> plugin);
// A credential for the e-mail scope with a fresh nonce. Fails on any problem, also when Apple gives no
// identity token ("Apple did not return an identity token.").
QCoro::Task<AppleIdentity> requestAppleIdentity(std::shared_ptr<PlatformService> plugin);

}  // namespace zelvo
