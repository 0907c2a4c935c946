// The account security screen: sign-in not confirmed and confirmed, a code sent to the e-mail, login
// and password set up, Telegram linked, two actions busy (waiting for the confirmation dialog), and the
// Chinese texts (drawn in the English picture's place; the Arabic picture stays Arabic) to check their
// lengths.
#include <memory>
#include <vector>

#include <QLineEdit>
#include <QObject>
#include <QVBoxLayout>

#include "app/account/security/ui/account_security_screen.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "engine/ui/pending_result.h"
#include "engine/ui/text_direction.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// A signed-in API client over a fake backend of its own that sends e-mail codes; kept alive by the
// picture it is drawn in.
struct GallerySecurityBackend : QObject {
    explicit GallerySecurityBackend(QObject* owner) : QObject(owner) {
        backend.on<usermanager::RequestAccountEmailLinkCodeRequest, usermanager::RequestAccountEmailLinkCodeResponse>(
            testing::kUserManager, "RequestAccountEmailLinkCode", [](const auto&, const auto&) {
                usermanager::RequestAccountEmailLinkCodeResponse answer;
                answer.set_success(true);
                return answer;
            });
        SecureStorage storage(secure, AppContext::current().preferences);
        testing::runTask(secure->write(kAccessTokenKey, "gallery-access"));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        testing::runTask(api->loadStoredTokens());
    }
    ~GallerySecurityBackend() override { api.reset(); }

    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    // The confirmation dialogs of the busy picture: never answered.
    std::vector<PendingResult<bool>> confirmations;
};

QCoro::Task<bool> waitFor(PendingResult<bool> answer) {
    const std::optional<bool> result = co_await answer;
    co_return result.value_or(false);
}

// `view` in a frame of `language` (theme, texts, direction).
QWidget* frameOf(QWidget* view, AppLanguage language) {
    auto* frame = new QWidget;
    applyAppTheme(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    AppLocalizations::provide(frame, language);
    applyLayoutDirection(frame, language == AppLanguage::ar);
    return frame;
}

const GalleryRegistration kAccountSecurity{
    {"account-security",
     {"not-confirmed", "confirmed", "code-sent", "password-set-up", "telegram-linked", "busy", "chinese"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* backend = new GallerySecurityBackend(nullptr);
         AccountSecurityStatus status;
         status.login = "anna";
         if (name == "password-set-up" || name == "chinese") status.passwordConfigured = true;
         if (name == "telegram-linked" || name == "chinese") status.telegramLinked = true;
         if (name == "confirmed" || name == "telegram-linked" || name == "chinese")
             status.verifiedEmail = "anna@example.org";
         auto controller = AccountSecurityController::create(status, {*backend->api, environment.scheduler()->clock()});
         if (name != "not-confirmed" && name != "busy") controller->markSignInConfirmed();

         AccountSecurityScreenDependencies dependencies;
         dependencies.controller = controller;
         dependencies.onAccountChanged = []() -> QCoro::Task<> { co_return; };
         dependencies.confirmSignIn = [backend](QWidget*, AccountSecurityStatus) {
             backend->confirmations.emplace_back();
             return waitFor(backend->confirmations.back());
         };
         dependencies.openTelegramLink = [](QWidget*, TelegramOnConfirmed) -> QCoro::Task<bool> { co_return false; };
         dependencies.scheduler = environment.scheduler();
         auto* screen = new AccountSecurityScreen(std::move(dependencies));
         const AppLanguage language =
             name == "chinese" && environment.language() == AppLanguage::en ? AppLanguage::zh : environment.language();
         QWidget* frame = frameOf(screen, language);
         backend->setParent(frame);

         AccountSecurityScreenState& state = screen->state();
         if (name == "code-sent") {
             state.setEmail("anna@example.org");
             testing::runTask(state.requestEmailLinkCode());
         } else if (name == "busy") {
             state.setPassword("secret-password");
             spawn(state.saveLoginPassword(), "gallery.saveLoginPassword");
             spawn(state.linkTelegram(), "gallery.linkTelegram");
         }
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
