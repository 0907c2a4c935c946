// AccountStore: Apple and Google sign-in. The provider's dialog comes first; only a proof of identity
// starts a sign-in (and with it `loading`), so a cancelled or failed dialog leaves the status alone.
#include "app/account/auth/authenticate_request.h"
#include "app/account/sign_in_methods/apple_sign_in.h"
#include "app/account/sign_in_methods/google_sign_in.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/error_texts.h"
#include "engine/async/outcome.h"
#include "engine/core/logger.h"
#include "engine/platform/platform_service.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "AccountStore";

// Reports a missing provider hook as a failed task rather than a direct throw. The unreachable
// co_return is what makes this function a coroutine: without it the exception would leave at the
// call itself, before the caller's settle could turn it into an outcome.
template <class Identity>
QCoro::Task<Identity> unavailable(const char* provider) {
    throw PlatformError(PlatformService::kUnavailable, std::string(provider) + " sign-in is not available");
    co_return Identity{};
}

}  // namespace

// Returns the identity or nullopt, and tells the reason for nullopt through two members:
// `ssoCancelled_` for a dismissed dialog, `sessionErrorText_` for a failure. Both are cleared
// before the dialog opens, so nothing from an earlier attempt, of either provider, is mistaken for
// this one's result.
QCoro::Task<std::optional<AppleIdentity>> AccountStore::obtainAppleIdentity() {
    const auto alive = alive_.token();
    sessionErrorText_.reset();
    ssoCancelled_ = false;
    auto requesting = hooks_.requestAppleIdentity ? hooks_.requestAppleIdentity() : unavailable<AppleIdentity>("Apple");
    auto outcome = co_await settle(std::move(requesting));
    // Returned before the `alive` test because no member is touched on this path;
    // signInWithIdentity makes that test itself before it goes on.
    if (outcome.ok()) co_return std::move(outcome).value();
    // The store may have been destroyed while the dialog was open, and everything below writes to
    // its members.
    if (!alive) co_return std::nullopt;
    if (isAppleSignInCancelled(outcome.error())) {
        ssoCancelled_ = true;
        co_return std::nullopt;
    }
    Log::debug(kTag, "Apple SSO failed: " + describe(outcome.error()).textForm);
    sessionErrorText_ = signInErrorTextFor(outcome.error());
    co_return std::nullopt;
}

// Follows the same steps as obtainAppleIdentity and writes the same two members; only the hook and
// the test for a cancelled dialog differ.
QCoro::Task<std::optional<GoogleIdentity>> AccountStore::obtainGoogleIdentity() {
    const auto alive = alive_.token();
    sessionErrorText_.reset();
    ssoCancelled_ = false;
    auto requesting =
        hooks_.requestGoogleIdentity ? hooks_.requestGoogleIdentity() : unavailable<GoogleIdentity>("Google");
    auto outcome = co_await settle(std::move(requesting));
    if (outcome.ok()) co_return std::move(outcome).value();
    if (!alive) co_return std::nullopt;
    if (isGoogleSignInCancelled(outcome.error())) {
        ssoCancelled_ = true;
        co_return std::nullopt;
    }
    Log::debug(kTag, "Google SSO failed: " + describe(outcome.error()).textForm);
    sessionErrorText_ = signInErrorTextFor(outcome.error());
    co_return std::nullopt;
}

// Runs the dialog, then hands label and request to authenticate. False covers a cancelled dialog,
// a failed one, a destroyed store and a refused sign-in alike. `authMethod` is taken by value so
// that it lives in the coroutine frame across the dialog's suspension.
QCoro::Task<bool> AccountStore::signInWithIdentity(bool apple, std::string authMethod) {
    const auto alive = alive_.token();
    if (apple) {
        auto obtaining = obtainAppleIdentity();
        const std::optional<AppleIdentity> identity = co_await std::move(obtaining);
        // authenticate is a call on this store, so `alive` has to be tested after the wait and
        // before that call.
        if (!identity || !alive) co_return false;
        auto signingIn = authenticate(std::move(authMethod), appleIdentityLabel(*identity),
                                      buildAppleAuthenticateRequest(*identity));
        co_return co_await std::move(signingIn);
    }
    auto obtaining = obtainGoogleIdentity();
    const std::optional<GoogleIdentity> identity = co_await std::move(obtaining);
    if (!identity || !alive) co_return false;
    auto signingIn = authenticate(std::move(authMethod), googleIdentityLabel(*identity),
                                  buildGoogleAuthenticateRequest(*identity));
    co_return co_await std::move(signingIn);
}

// The four entry points are plain functions that pass the task on; signing in and registering with
// one provider differ only in the label.
QCoro::Task<bool> AccountStore::signInWithApple() { return signInWithIdentity(true, authMethodLabel::appleSso); }
QCoro::Task<bool> AccountStore::registerWithApple() {
    return signInWithIdentity(true, authMethodLabel::registerAppleSso);
}
QCoro::Task<bool> AccountStore::signInWithGoogle() { return signInWithIdentity(false, authMethodLabel::googleSso); }
QCoro::Task<bool> AccountStore::registerWithGoogle() {
    return signInWithIdentity(false, authMethodLabel::registerGoogleSso);
}

}  // namespace zelvo
