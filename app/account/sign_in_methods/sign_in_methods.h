// Which sign-in methods the sign-in page offers: the form methods and the provider buttons, decided
// by the version policy's disabled features and by whether Apple and Google sign-in are available on
// this machine; and the provider buttons' texts.
//
//   offeredFormMethods(disabled)                  -> {emailOtp, seedPhrase} when login_password is off
//   offeredProviders(disabled, apple=false, google=true) -> {telegram, google}
// `disabled` tells whether the policy switched a capability off (an empty one: nothing is off).
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zelvo {

class AppLocalizations;

enum class SignInFormMethod { emailOtp, loginPassword, seedPhrase };
enum class SignInProvider { telegram, apple, google };
// Signing in to an account, or creating one: only texts and labels differ.
enum class SignInFlow { login, registration };

using FeatureDisabled = std::function<bool(const std::string& capability)>;

// In the page's order: e-mail code, login and password, recovery phrase; each unless disabled.
std::vector<SignInFormMethod> offeredFormMethods(const FeatureDisabled& disabled);
// In the page's order: Telegram, Apple, Google; each unless disabled, Apple and Google only when
// available.
std::vector<SignInProvider> offeredProviders(const FeatureDisabled& disabled, bool appleAvailable,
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
