// Which sign-in methods the sign-in page offers: the form methods and the provider buttons, decided
// by the version policy's disabled features and by whether Apple and Google sign-in are available on
// this machine; and the provider buttons' texts.
//
//   offeredFormMethods(policy)                  -> {emailOtp, seedPhrase} when login_password is off
//   offeredProviders(policy, apple=false, google=true) -> {telegram, google}
#pragma once

#include <QString>

#include <vector>

namespace zelvo {

class AppLocalizations;
class ClientVersionPolicyState;

enum class SignInFormMethod { emailOtp, loginPassword, seedPhrase };
enum class SignInProvider { telegram, apple, google };
// Signing in to an account, or creating one: only texts and labels differ.
enum class SignInFlow { login, registration };

// In the page's order: e-mail code, login and password, recovery phrase; each unless disabled.
std::vector<SignInFormMethod> offeredFormMethods(const ClientVersionPolicyState& policy);
// In the page's order: Telegram, Apple, Google; each unless disabled, Apple and Google only when
// available.
std::vector<SignInProvider> offeredProviders(const ClientVersionPolicyState& policy, bool appleAvailable,
                                             bool googleAvailable);

// The capability that switches the provider off ("telegram_auth_challenge_v1", ...).
const char* providerCapability(SignInProvider provider);
// The provider button's object name ("telegram_sign_in_button", ...).
const char* providerButtonId(SignInProvider provider);
QString providerButtonLabel(SignInProvider provider, SignInFlow flow, const AppLocalizations& texts);
QString providerButtonSubtitle(SignInProvider provider, const AppLocalizations& texts);
// "Could not sign in with Telegram. Try again." and the Apple and Google fallbacks.
QString providerFailedText(SignInProvider provider, const AppLocalizations& texts);
// Shown instead of the method tabs when no form method is offered.
QString noFormMethodNotice(const AppLocalizations& texts);

}  // namespace zelvo
