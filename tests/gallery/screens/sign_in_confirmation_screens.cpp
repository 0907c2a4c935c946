// The sign-in confirmation dialog over an empty page, one picture per method: the e-mail code while it
// is being sent and once sent, login and password, Telegram, Apple, Google, the recovery phrase, no
// method at all (also in Chinese, whose text is longer), a refused confirmation, and a narrow dialog
// whose buttons stand one under the other.
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/account/security/confirmation/sign_in_confirmation_dialog.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/identity/client_identity_provider.h"
#include "app/api/identity/device_identity.h"
#include "app/api/identity/secure_storage.h"
#include "app/api/schema/usermanager_auth.pb.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/ui/modal_sheet.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

const char* const kPhrase = "abandon ability able about above absent absorb abstract absurd abuse access accident";

// An account store over a fake backend of its own: it mails codes (or holds the request until the
// picture is gone) and refuses every sign-in.
class ConfirmationAccount : public QObject {
public:
    // The flag is set before the handler is registered, so no request can slip past it. The
    // handler holds the shared struct too and can still use it while the account is being taken
    // down.
    explicit ConfirmationAccount(bool holdCodeRequests) : holding_(std::make_shared<Hold>()) {
        holding_->on = holdCodeRequests;
        backend_.on<usermanager::RequestEmailCodeRequest, usermanager::RequestEmailCodeResponse>(
            testing::kUserManager, "RequestEmailCode", [hold = holding_](const auto&, const auto&) {
                std::unique_lock lock(hold->mutex);
                // Blocks the thread serving the request for as long as the hold is on, and returns
                // at once if it is off. Testing the flag covers both a false wake-up and a release
                // that came before the wait.
                hold->released.wait(lock, [&] { return !hold->on; });
                usermanager::RequestEmailCodeResponse answer;
                answer.set_success(true);
                return answer;
            });
        // The refusal is an ordinary answer with an error code, not a failed call, so the dialog
        // gets a reason to show.
        backend_.on<usermanager::AuthenticateRequest, usermanager::AuthenticateResponse>(
            testing::kUserManager, "Authenticate", [](const auto&, const auto&) {
                usermanager::AuthenticateResponse refusal;
                refusal.set_success(false);
                refusal.set_error_code("invalid_credentials");
                return refusal;
            });
        std::shared_ptr<PreferenceStore> preferences = AppContext::current().preferences;
        SecureStorage storage(secure_, preferences);
        api_ = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                           ClientIdentityProvider(storage, "direct"), backend_.endpoint());
        xray_ = std::make_unique<XrayConnectionService>(*api_);
        store_ = std::make_unique<AccountStore>(
            AccountStoreDependencies{*api_, *xray_, preferences, AppContext::current().clock, AccountStoreHooks{}});
    }
    // Lets a held request finish before the members are destroyed; otherwise its handler would go
    // on waiting while the backend is being taken down. Clearing the flag under the mutex means a
    // handler between its test and its sleep cannot miss the notification.
    ~ConfirmationAccount() override {
        {
            std::lock_guard lock(holding_->mutex);
            holding_->on = false;
        }
        holding_->released.notify_all();
    }

    AccountStore& store() { return *store_; }

private:
    // The mutex guards `on` from the moment the handler is registered; `released` tells waiting
    // handlers that it has changed.
    struct Hold {
        std::mutex mutex;
        std::condition_variable released;
        bool on = false;
    };

    std::shared_ptr<Hold> holding_;
    // Stands above the client, so it is destroyed after it.
    testing::FakeBackend backend_;
    std::shared_ptr<InMemorySecureStore> secure_ = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<XrayConnectionService> xray_;
    std::unique_ptr<AccountStore> store_;
};

// The status decides which method the dialog can offer. States not named here keep the default
// status, with nothing verified, linked or configured.
AccountSecurityStatus statusFor(const std::string& name) {
    AccountSecurityStatus status;
    // `rfind` with position 0 tests for a prefix, so this takes in "email-sending" and
    // "email-sent".
    if (name.rfind("email", 0) == 0 || name == "narrow") status.verifiedEmail = "anna@example.com";
    if (name == "password" || name == "error") {
        status.passwordConfigured = true;
        status.login = "anna";
    }
    if (name == "telegram") status.telegramLinked = true;
    return status;
}

// The last method used matters for the states whose status is empty. Password and Telegram fall
// through to the e-mail code as well, but are told apart by their status; the two unavailable
// states have no verified address to go with it, which leaves no method.
std::optional<std::string> lastMethodFor(const std::string& name) {
    if (name == "apple") return "apple_sso";
    if (name == "google") return "register_google_sso";
    if (name == "seed-phrase") return "seed_phrase";
    return "email_otp";
}

const GalleryRegistration kSignInConfirmation{
    {"sign-in-confirmation",
     {"email-sending", "email-sent", "password", "telegram", "apple", "google", "seed-phrase", "unavailable",
      "unavailable-zh", "error", "narrow"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         // Chinese in the left-to-right picture; the right-to-left one stays Arabic.
         if (name == "unavailable-zh" && environment.language() == AppLanguage::en)
             AppLocalizations::provide(page, AppLanguage::zh);
         QWidget* frame = environment.inFrame(page);
         // The narrow dialog holds its code request too, so its picture cannot change between
         // sending and sent.
         auto* account = new ConfirmationAccount(name == "email-sending" || name == "narrow");
         account->setParent(frame);
         // Set before the dependencies are made from the store, since the dialog's starting method
         // follows from it.
         account->store().setAuthMethod(lastMethodFor(name));
         auto dependencies = SignInConfirmationDependencies::defaults(statusFor(name), account->store(), page);
         auto* state = new SignInConfirmationDialogState(std::move(dependencies));
         ModalSheet* sheet = openSignInConfirmationDialog(page, *state, {});
         // The dialog works on this state by reference, so the sheet becomes its owner and the two
         // go together.
         state->setParent(sheet);
         if (name == "narrow") sheet->panel()->setMaximumWidth(320);
         if (name == "seed-phrase") {
             // The phrase is only filled in, not submitted; if the field is not found, the dialog
             // stays as it opened.
             if (auto* field = sheet->findChild<QPlainTextEdit*>("security_reauth_seed_field"))
                 field->setPlainText(QString::fromUtf8(kPhrase));
         }
         // Nothing is under way only when all three flags are down.
         const auto settled = [state] {
             return !state->sendingCode() && !state->submitting() && !state->importingBackup();
         };
         if (name == "email-sent") {
             // Shown once, so that the code is asked for as on opening, and answered.
             frame->show();
             // Waits for the answer and not merely for the request. The sending state must not
             // wait like this, as its code is held back until the account is destroyed.
             testing::spinUntil([state] { return state->codeSent(); });
         }
         if (name == "error") {
             if (auto* field = sheet->findChild<QLineEdit*>("security_reauth_password_field")) {
                 field->setText("wrong password");
                 // The state is given the password directly, because `setText` does not count as
                 // typing and a handler of `textEdited` would not hear of it.
                 state->setPassword(field->text());
             }
             spawn(state->submit(), "gallery.signInConfirmation");
             // The picture is taken after the refusal has arrived; without the wait it could show
             // the dialog still submitting.
             testing::spinUntil(settled);
         }
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
