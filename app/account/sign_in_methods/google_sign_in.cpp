/*
 * Wraps the Google plugin so that its initialisation runs once and is shared by the availability
 * check and the interactive sign-in. Both go through initialize(), which stores the running
 * attempt in initialization_ and waits on it before another plugin call is made. The availability
 * check turns failures into false and clears the stored attempt when the plugin has no
 * implementation; the identity request passes failures on to its caller.
 */
#include "app/account/sign_in_methods/google_sign_in.h"

#include "engine/channels/encodable_value.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/platform/platform_service.h"

// Set by the build (CMake cache variables); never written here.
#ifndef ZELVO_GOOGLE_CLIENT_ID
#define ZELVO_GOOGLE_CLIENT_ID ""
#endif
#ifndef ZELVO_GOOGLE_SERVER_CLIENT_ID
#define ZELVO_GOOGLE_SERVER_CLIENT_ID ""
#endif

namespace zelvo {
namespace {

std::optional<std::string> textAt(const EncodableValue& map, const char* key) {
    const EncodableValue* value = map.get(key);
    if (!value || !value->asString()) return std::nullopt;
    return *value->asString();
}

// Trims the id and sends null for a blank one, so the plugin does not receive an empty string as
// an id.
EncodableValue idOrNull(const std::string& id) {
    const std::string value = trimmed(id);
    return value.empty() ? EncodableValue() : EncodableValue(value);
}

bool containsText(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

GoogleSignInConfig GoogleSignInConfig::fromBuild() { return {ZELVO_GOOGLE_CLIENT_ID, ZELVO_GOOGLE_SERVER_CLIENT_ID}; }

// Unlike the Apple test, a platform error with another code still has its text searched. The text
// is lowered first, so the parts looked for must be lower case; "(canceled," finds the code where
// it is printed as the first item in brackets.
bool isGoogleSignInCancelled(const std::exception_ptr& error) {
    if (const auto* platform = errorAs<PlatformError>(error)) {
        if (platform->code() == kGoogleSignInCanceled) return true;
    }
    const std::string text = toLowerAscii(describe(error).textForm);
    return containsText(text, "(" + std::string(kGoogleSignInCanceled) + ",") ||
           containsText(text, "code " + std::string(kGoogleSignInCanceled)) ||
           containsText(text, "sign in canceled") || containsText(text, "sign in cancelled");
}

// Covers both forms of absence: the missing-plugin error, which runInitialize also throws for a
// null plugin, and a platform error with the unavailable code.
bool isGoogleSignInMissing(const std::exception_ptr& error) {
    if (errorAs<MissingPluginError>(error)) return true;
    const auto* platform = errorAs<PlatformError>(error);
    return platform && platform->code() == PlatformService::kUnavailable;
}

std::unique_ptr<GoogleSignIn> GoogleSignIn::createDefault(AppContext& context) {
    return std::make_unique<GoogleSignIn>(context.googleSignIn, GoogleSignInConfig::fromBuild());
}

GoogleSignIn::GoogleSignIn(std::shared_ptr<PlatformService> plugin, GoogleSignInConfig config)
    : plugin_(std::move(plugin)), config_(std::move(config)) {}

bool GoogleSignIn::clientIdConfigured() const { return !trim(config_.clientId).empty(); }

QCoro::Task<> GoogleSignIn::initialize() {
    // The attempt is stored before anything is awaited, so a second caller arriving meanwhile
    // joins it instead of sending "init" again. A failed attempt stays stored too, until
    // isAvailable clears it.
    if (!initialization_) initialization_.emplace(runInitialize());
    // Waits on a copy, because isAvailable may reset the member while this call is suspended.
    SharedFuture<void> pending = *initialization_;
    co_await pending;
}

QCoro::Task<> GoogleSignIn::runInitialize() {
    if (!plugin_) throw MissingPluginError("Google sign-in");
    EncodableMap arguments{{EncodableValue("clientId"), idOrNull(config_.clientId)},
                           {EncodableValue("serverClientId"), idOrNull(config_.serverClientId)}};
    auto initializing = plugin_->call("init", EncodableValue(std::move(arguments)));
    co_await std::move(initializing);
}

QCoro::Task<bool> GoogleSignIn::isAvailable() {
    if (!clientIdConfigured()) co_return false;
    auto initializing = initialize();
    auto initialized = co_await settle(std::move(initializing));
    if (!initialized.ok()) {
        // Only a missing implementation clears the attempt. After another failure, such as a
        // refused "init", later calls get that same result without asking the plugin again.
        if (isGoogleSignInMissing(initialized.error())) initialization_.reset();
        co_return false;
    }
    // The plugin is not null here: for a null one runInitialize throws and the branch above has
    // returned.
    auto asking = plugin_->call("supportsAuthenticate");
    auto answer = co_await settle(std::move(asking));
    if (!answer.ok()) {
        if (isGoogleSignInMissing(answer.error())) initialization_.reset();
        co_return false;
    }
    co_return answer.value().asBool().value_or(false);
}

QCoro::Task<GoogleIdentity> GoogleSignIn::requestIdentity() {
    auto initializing = initialize();
    co_await std::move(initializing);
    if (!plugin_) throw MissingPluginError("Google sign-in");
    EncodableMap arguments{{EncodableValue("scopeHint"),
                            EncodableValue(EncodableList{EncodableValue("email"), EncodableValue("profile")})}};
    auto authenticating = plugin_->call("authenticate", EncodableValue(std::move(arguments)));
    const EncodableValue account = co_await std::move(authenticating);
    const std::string token = trimmed(textAt(account, "idToken").value_or(std::string()));
    if (token.empty()) throw StateError("Google did not return an identity token.");
    // The token is required, but an absent id or e-mail becomes an empty string, where the Apple
    // identity passes on an empty optional.
    co_return GoogleIdentity{token, textAt(account, "id").value_or(std::string()),
                             textAt(account, "email").value_or(std::string())};
}

}  // namespace zelvo
