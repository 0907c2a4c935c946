// Google sign-in over the Google sign-in plugin (a platform service reached by method name):
//   "init"                  {"clientId": text or null, "serverClientId": text or null} -> null
//   "supportsAuthenticate"  -> bool
//   "authenticate"          {"scopeHint": ["email", "profile"]} -> {"idToken", "id", "email"}
// The plugin refuses with PlatformError; the user's cancellation has the code "canceled". A plugin
// without an implementation here refuses with "unavailable" (the stand-in) or is missing altogether.
//
// The client ids are build settings (CMake ZELVO_GOOGLE_CLIENT_ID, ZELVO_GOOGLE_SERVER_CLIENT_ID);
// blank ones count as not configured.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/sign_in_methods/sso_identity.h"
#include "engine/async/shared_future.h"
#include "engine/core/singleton.h"

namespace zelvo {

class PlatformService;

inline constexpr const char* kGoogleSignInCanceled = "canceled";

struct GoogleSignInConfig {
    std::string clientId;
    std::string serverClientId;

    // The ids this build was made with.
    static GoogleSignInConfig fromBuild();
};

// The user closed the Google dialog: the canceled code, or for any other error a text naming that
// code ("code canceled" included) or "sign in canceled" (either spelling).
bool isGoogleSignInCancelled(const std::exception_ptr& error);
// The plugin has no implementation on this machine.
bool isGoogleSignInMissing(const std::exception_ptr& error);

// One per app run: the plugin is initialised once, and every caller shares that attempt.
class GoogleSignIn : public Singleton<GoogleSignIn> {
public:
    static std::unique_ptr<GoogleSignIn> createDefault(AppContext& context);

    GoogleSignIn(std::shared_ptr<PlatformService> plugin, GoogleSignInConfig config);

    // The client id is not blank.
    bool clientIdConfigured() const;
    // Completes when the plugin is initialised with the trimmed ids; later calls share the first attempt.
    QCoro::Task<> initialize();
    // Not configured: false without initialising. Else whether the initialised plugin can sign in
    // interactively; a missing implementation also drops the shared initialisation, so a later call
    // tries again. Any failure counts as no.
    QCoro::Task<bool> isAvailable();
    // The identity of an interactive sign-in with the e-mail and profile scopes. Fails on any problem,
    // also when Google gives no ID token ("Google did not return an identity token.").
    QCoro::Task<GoogleIdentity> requestIdentity();

private:
    QCoro::Task<> runInitialize();

    std::shared_ptr<PlatformService> plugin_;
    GoogleSignInConfig config_;
    std::optional<SharedFuture<void>> initialization_;
};

}  // namespace zelvo
