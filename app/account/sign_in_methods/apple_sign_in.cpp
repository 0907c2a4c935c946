/*
 * Gets an Apple identity by calling the plugin with a fresh nonce and turning its answer into an
 * AppleIdentity. A request draws the nonce first, sends it with the call and hands the same text
 * back beside the token, so the two stay paired. The availability check turns failures into false,
 * while the request lets them reach its caller, who can pass the caught error to the cancellation
 * test. No state is kept between calls.
 */
#include "app/account/sign_in_methods/apple_sign_in.h"

#include <openssl/rand.h>

#include "engine/async/outcome.h"
#include "engine/channels/encodable_value.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/platform/platform_service.h"

namespace zelvo {
namespace {

// Yields nothing both for an absent key and for a value that is not text, so callers need not tell
// null from a wrong type.
std::optional<std::string> textAt(const EncodableValue& map, const char* key) {
    const EncodableValue* value = map.get(key);
    if (!value || !value->asString()) return std::nullopt;
    return *value->asString();
}

bool containsText(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

const std::string& appleNonceAlphabet() {
    static const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
    return alphabet;
}

std::string generateAppleNonce() {
    const std::string& alphabet = appleNonceAlphabet();
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw StateError("No secure random bytes for the Apple nonce");
    std::string nonce;
    nonce.reserve(sizeof bytes);
    // 64 characters: the low six bits of a random byte are a uniform index.
    for (unsigned char byte : bytes) nonce += alphabet[byte & 0x3F];
    return nonce;
}

bool isAppleSignInCancelled(const std::exception_ptr& error) {
    // A code with the authorization prefix settles the matter alone: "authorization/failed"
    // returns false here, whatever its message says. Other errors go on to the text search.
    if (const auto* platform = errorAs<PlatformError>(error);
        platform && platform->code().rfind(kAppleAuthorizationPrefix, 0) == 0)
        return platform->code() == kAppleAuthorizationCanceled;
    const std::string text = toLowerAscii(describe(error).textForm);
    return containsText(text, kAppleAuthorizationCanceled) || containsText(text, "user canceled authorization") ||
           containsText(text, "user cancelled authorization");
}

QCoro::Task<bool> isAppleSignInAvailable(std::shared_ptr<PlatformService> plugin) {
    if (!plugin || !plugin->isAvailable()) co_return false;
    auto asking = plugin->call("isAvailable");
    auto answer = co_await settle(std::move(asking));
    co_return answer.ok() && answer.value().asBool().value_or(false);
}

QCoro::Task<AppleIdentity> requestAppleIdentity(std::shared_ptr<PlatformService> plugin) {
    if (!plugin) throw PlatformError(PlatformService::kUnavailable, "Apple sign-in is not available");
    std::string rawNonce = generateAppleNonce();
    EncodableMap arguments{{EncodableValue("scopes"), EncodableValue(EncodableList{EncodableValue("email")})},
                           {EncodableValue("nonce"), EncodableValue(rawNonce)}};
    auto asking = plugin->call("getAppleIDCredential", EncodableValue(std::move(arguments)));
    const EncodableValue credential = co_await std::move(asking);
    // A missing token, one that is not text and one of blanks all end as an empty string, so the
    // single check below covers them.
    const std::string token = trimmed(textAt(credential, "identityToken").value_or(std::string()));
    if (token.empty()) throw StateError("Apple did not return an identity token.");
    co_return AppleIdentity{token, std::move(rawNonce), textAt(credential, "userIdentifier"),
                            textAt(credential, "email")};
}

}  // namespace zelvo
