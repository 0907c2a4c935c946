// The version gate's prompts: the update screen for an update the build requires (signed in, with a
// support address) and for a blocked build (signed out, no update address), the soft-update strip
// over the app, the strip's button while downloading, and the profile's update card idle and in the
// download and verification phases.
#include <memory>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVBoxLayout>

#include "app/account/policy/client_version_policy_state.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/api_client.h"
#include "app/shell/frame/app_shell_placeholder.h"
#include "app/shell/frame/version_gate/update_badge.h"
#include "app/shell/frame/version_gate/update_required_screen.h"
#include "app/shell/ui/update/app_updates_card.h"
#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "plugins/in_memory_secure_store.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using Policy = usermanager::GetClientVersionPolicyResponse;
using Phase = DesktopSelfUpdateProgressPhase;

// An account store that never reaches a backend, kept alive by the picture it is drawn in.
struct OfflineAccount : QObject {
    // Builds from the bottom up, since each object is constructed from the ones before it:
    // storage, then the client, then the connection service, then the account store. The signedIn
    // flag only decides whether a token is put into storage; everything after that is the same for
    // both cases.
    explicit OfflineAccount(QObject* owner, bool signedIn) : QObject(owner) {
        SecureStorage storage(secure, AppContext::current().preferences);
        // The token has to be in storage before loadStoredTokens runs below, or the client would
        // find nothing and the picture would show a signed-out account.
        if (signedIn) testing::runTask(secure->write(kAccessTokenKey, "gallery-access"));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"),
                                          GrpcEndpoint{"127.0.0.1", 1, "api.zelvo.test", ""});
        testing::runTask(api->loadStoredTokens());
        xray = std::make_unique<XrayConnectionService>(*api);
        store = std::make_unique<AccountStore>(AccountStoreDependencies{
            *api, *xray, AppContext::current().preferences, AppContext::current().clock, AccountStoreHooks{}});
    }
    // Tears down in the reverse order of construction: the store was built from the client and the
    // connection service, and the service from the client, so each user goes before what it uses.
    ~OfflineAccount() override {
        store.reset();
        xray.reset();
        api.reset();
    }
    // Declared first, so it exists before the constructor body writes to it and is released after
    // the three objects below.
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
};

// Fills in a policy response by hand and passes it through the checked factory with the
// application's clock. Mode and decision are separate arguments and nothing here compares them, so
// a caller must pass a matching pair.
ClientVersionPolicyState stateOf(ClientVersionPolicyMode mode, usermanager::ClientVersionPolicyDecision decision,
                                 const std::string& updateUrl, const std::string& supportUrl) {
    Policy policy;
    policy.set_success(true);
    policy.set_decision(decision);
    policy.set_update_url(updateUrl);
    policy.set_support_url(supportUrl);
    return ClientVersionPolicyState::checked(mode, policy, *AppContext::current().clock);
}

// Answers false for every address, so pressing a link in the gallery launches nothing.
ExternalUrlOpener noBrowser() {
    return [](std::string) -> QCoro::Task<bool> { co_return false; };
}

// Puts a button into its busy state at `progress`: its provider never answers, so it stays there.
void holdBusy(UpdateButton* button, std::optional<DesktopSelfUpdateProgress> progress) {
    // Spawned rather than run to its end, because with a provider that never answers the update
    // never finishes and waiting for it would hang the gallery. The update is started first, then
    // the given progress is shown on top of it.
    spawn(button->state().startUpdate(nullptr), "gallery.updateButton");
    if (progress) button->state().showProgress(*progress);
}

// The returned function shares ownership of a completer that nobody completes, so every call waits
// for as long as the picture lives.
UpdateUrlProvider neverAnswers() {
    auto pending = std::make_shared<Completer<std::optional<std::string>>>();
    return [pending]() -> QCoro::Task<std::optional<std::string>> {
        auto waiting = pending->future().wait();
        co_return co_await std::move(waiting);
    };
}

const GalleryRegistration kVersionGate{
    {"version-gate",
     {"update-required", "blocked", "soft-update"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         // This picture needs no account, so it is built and returned before one is created.
         if (name == "soft-update") {
             auto* column = new QWidget;
             auto* layout = new QVBoxLayout(column);
             layout->setContentsMargins(0, 0, 0, 0);
             layout->setSpacing(0);
             auto* badge = new UpdateBadge(stateOf(ClientVersionPolicyMode::softUpdate,
                                                   usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE,
                                                   "https://updates.zelvo.app/desktop-update/latest.json", ""),
                                           noBrowser(), DesktopUpdater(DesktopUpdater::Options{}), column);
             layout->addWidget(badge);
             // Stretch 1 gives the placeholder all the height the strip above leaves over.
             layout->addWidget(new AppShellPlaceholder, 1);
             return environment.inFrame(column);
         }
         // Any name other than "update-required" falls through to the blocked picture: "blocked"
         // makes this false, which gives a signed-out account and empty update and support
         // addresses.
         const bool required = name == "update-required";
         // A temporary owner for the account, because the frame that will finally own it does not
         // exist until the screen has been built. The screen is given a reference to the account's
         // store, so the account must stay alive while the screen is in use.
         auto* holder = new QObject;
         auto* account = new OfflineAccount(holder, required);
         auto* screen = new UpdateRequiredScreen(
             required ? stateOf(ClientVersionPolicyMode::updateRequired,
                                usermanager::CLIENT_VERSION_POLICY_DECISION_UPDATE_REQUIRED,
                                "https://updates.zelvo.app/desktop-update/latest.json", "https://zelvo.app/support")
                      : stateOf(ClientVersionPolicyMode::blocked, usermanager::CLIENT_VERSION_POLICY_DECISION_BLOCKED,
                                "", ""),
             {*account->store, noBrowser(), [] () -> QCoro::Task<> { co_return; },
              DesktopUpdater(DesktopUpdater::Options{})});
         QWidget* framed = environment.inFrame(screen);
         // From here the frame owns the holder, and through it the account; deleting the frame
         // frees both. Without this line they would never be freed.
         holder->setParent(framed);
         return framed;
     }}};

const GalleryRegistration kAppUpdatesCard{
    {"app-updates-card",
     {"idle", "downloading", "verifying"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         auto* layout = new QVBoxLayout(page);
         layout->setContentsMargins(24, 24, 24, 24);
         AppUpdatesCardOptions options;
         // Keeps an update started by holdBusy pending, so the phase set below is not overtaken by
         // a result.
         options.updateUrlProvider = neverAnswers();
         options.urlOpener = noBrowser();
         options.updater = DesktopUpdater(DesktopUpdater::Options{});
         auto* card = new AppUpdatesCard(std::move(options), page);
         layout->addWidget(card);
         // The compact form (the soft-update strip's) next to it, in the same phase.
         UpdateButton* compact = nullptr;
         // The compact button exists only for this name and stays null for the others, so any
         // later use must sit under the same condition, as the holdBusy call below does.
         if (name == "downloading") {
             UpdateButtonOptions compactOptions;
             compactOptions.compact = true;
             compactOptions.updateUrlProvider = neverAnswers();
             compactOptions.urlOpener = noBrowser();
             compactOptions.updater = DesktopUpdater(DesktopUpdater::Options{});
             compact = new UpdateButton(std::move(compactOptions), page);
             // The alignment keeps the button at its own width on the leading edge instead of
             // stretching it across the page.
             layout->addWidget(compact, 0, Qt::AlignLeading);
         }
         // Takes up the spare height, so the card stays at the top at its natural size.
         layout->addStretch(1);
         QWidget* framed = environment.inFrame(page);
         // Received and total bytes: 44040192 is 42 MiB and 104857600 is 100 MiB, so the picture
         // stands at 42 percent. The card and the compact button both use this value and therefore
         // agree.
         const DesktopSelfUpdateProgress downloading{Phase::downloadingArtifact, 44040192, 104857600, "Zelvo.dmg"};
         if (name == "downloading") {
             holdBusy(card->button(), downloading);
             holdBusy(compact, downloading);
         }
         // Verification follows a complete download, so received equals total, 100 MiB of 100 MiB.
         // For "idle" neither condition holds and the card keeps its initial state.
         if (name == "verifying")
             holdBusy(card->button(), DesktopSelfUpdateProgress{Phase::verifyingArtifact, 104857600, 104857600,
                                                                "Zelvo.dmg"});
         return framed;
     }}};

}  // namespace
}  // namespace zelvo
