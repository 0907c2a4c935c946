/*
 * Decides which sign-in methods are offered and supplies the capability, button name and localized
 * texts of each provider. The two offer functions ask the policy callback about one capability at
 * a time and append what remains, so the order of their checks is the order on the page. The text
 * functions share one table per provider, built on first use, and pick() takes the wording from it
 * for the given localizations. Nothing here changes after those tables are built, so results
 * depend on the arguments alone.
 */
#include "app/account/sign_in_methods/sign_in_methods.h"

#include "app/account/policy/client_version_policy_state.h"
#include "app/api/identity/client_capabilities.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

// The wordings of one provider. The create text replaces the sign-in text in the registration
// flow; the subtitle and failure text serve both flows.
struct ProviderTexts {
    LocalizedText signIn;
    LocalizedText create;
    LocalizedText subtitle;
    LocalizedText failed;
};

// Returns a reference to a function-local static, so it stays valid after the call. Each text
// lists English, Russian, Chinese and Arabic in that order; swapping two entries would compile and
// show the wrong language.
const ProviderTexts& textsOf(SignInProvider provider) {
    static const ProviderTexts telegram{
        {"Sign in with Telegram", "Войти через Telegram", "通过 Telegram 登录", "تسجيل الدخول عبر Telegram"},
        {"Create account with Telegram", "Зарегистрироваться через Telegram", "通过 Telegram 注册",
         "إنشاء حساب عبر Telegram"},
        {"Fastest start, no password to remember", "Самый быстрый старт без пароля", "最快开始，无需记住密码",
         "أسرع بداية بدون حفظ كلمة مرور"},
        {"Could not sign in with Telegram. Try again.", "Не получилось войти через Telegram. Попробуйте ещё раз.",
         "无法通过 Telegram 登录。请重试。", "تعذر تسجيل الدخول عبر Telegram. حاول مرة أخرى."}};
    static const ProviderTexts apple{
        {"Sign in with Apple", "Войти через Apple", "使用 Apple 登录", "تسجيل الدخول باستخدام Apple"},
        {"Create account with Apple", "Зарегистрироваться через Apple", "使用 Apple 创建账号",
         "إنشاء حساب باستخدام Apple"},
        {"Secure Apple ID sign-in", "Безопасный вход по Apple ID", "通过 Apple ID 安全登录",
         "تسجيل دخول آمن باستخدام Apple ID"},
        {"Could not sign in with Apple. Try again.", "Не получилось войти через Apple. Попробуйте ещё раз.",
         "无法使用 Apple 登录。请重试。", "تعذر تسجيل الدخول باستخدام Apple. حاول مرة أخرى."}};
    static const ProviderTexts google{
        {"Sign in with Google", "Войти через Google", "使用 Google 登录", "تسجيل الدخول باستخدام Google"},
        {"Create account with Google", "Зарегистрироваться через Google", "使用 Google 创建账号",
         "إنشاء حساب باستخدام Google"},
        {"Secure Google account sign-in", "Безопасный вход по Google аккаунту", "通过 Google 账号安全登录",
         "تسجيل دخول آمن باستخدام حساب Google"},
        {"Could not sign in with Google. Try again.", "Не получилось войти через Google. Попробуйте ещё раз.",
         "无法使用 Google 登录。请重试。", "تعذر تسجيل الدخول باستخدام Google. حاول مرة أخرى."}};
    switch (provider) {
        case SignInProvider::telegram: return telegram;
        case SignInProvider::apple: return apple;
        case SignInProvider::google: return google;
    }
    // Reached only by a value outside the enum, since the switch names each provider. A new
    // provider needs its own case and table, or it would get the Telegram texts.
    return telegram;
}

}  // namespace

std::vector<SignInFormMethod> offeredFormMethods(const FeatureDisabled& disabled) {
    // An empty callback is tested before it is called, because calling an empty std::function
    // throws. With no callback nothing is off and all three methods are offered.
    const auto off = [&](std::string_view capability) { return disabled && disabled(std::string(capability)); };
    std::vector<SignInFormMethod> methods;
    if (!off(capability::emailOtpAuth)) methods.push_back(SignInFormMethod::emailOtp);
    if (!off(capability::loginPasswordAuth)) methods.push_back(SignInFormMethod::loginPassword);
    if (!off(capability::seedPhraseAuth)) methods.push_back(SignInFormMethod::seedPhrase);
    // May be empty when the policy turns off all three; noFormMethodNotice has the text for that
    // case.
    return methods;
}

std::vector<SignInProvider> offeredProviders(const FeatureDisabled& disabled, bool appleAvailable,
                                             bool googleAvailable) {
    const auto off = [&](std::string_view capability) { return disabled && disabled(std::string(capability)); };
    std::vector<SignInProvider> providers;
    if (!off(capability::telegramAuthChallenge)) providers.push_back(SignInProvider::telegram);
    // Availability is tested first, so the policy is not asked about a provider this machine
    // cannot use. With Telegram disabled and both flags true, the result is Apple, then Google.
    if (appleAvailable && !off(capability::appleSsoAuth)) providers.push_back(SignInProvider::apple);
    if (googleAvailable && !off(capability::googleSsoAuth)) providers.push_back(SignInProvider::google);
    return providers;
}

const char* providerCapability(SignInProvider provider) {
    switch (provider) {
        // data() drops the length, so the result is a proper C string only while the capability
        // constants are null-terminated, as string literals are.
        case SignInProvider::telegram: return capability::telegramAuthChallenge.data();
        case SignInProvider::apple: return capability::appleSsoAuth.data();
        case SignInProvider::google: return capability::googleSsoAuth.data();
    }
    return "";
}

// These names serve as the buttons' object names and as parts of SignInProviders::buttonsKey, so
// they must differ between providers.
const char* providerButtonId(SignInProvider provider) {
    switch (provider) {
        case SignInProvider::telegram: return "telegram_sign_in_button";
        case SignInProvider::apple: return "apple_sign_in_button";
        case SignInProvider::google: return "google_sign_in_button";
    }
    return "";
}

QString providerButtonLabel(SignInProvider provider, SignInFlow flow, const AppLocalizations& texts) {
    const ProviderTexts& t = textsOf(provider);
    // Only login selects the sign-in wording; any other flow gets the create wording.
    return pick(texts, flow == SignInFlow::login ? t.signIn : t.create);
}

QString providerButtonSubtitle(SignInProvider provider, const AppLocalizations& texts) {
    return pick(texts, textsOf(provider).subtitle);
}

QString providerFailedText(SignInProvider provider, const AppLocalizations& texts) {
    return pick(texts, textsOf(provider).failed);
}

QString noFormMethodNotice(const AppLocalizations& texts) {
    // The four texts follow the same language order as the tables in textsOf.
    return pick(texts, {"This version is no longer supported. Update Zelvo VPN to continue.",
                        "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить.",
                        "当前版本已不再受支持。请更新 Zelvo VPN 后继续。",
                        "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."});
}

}  // namespace zelvo
