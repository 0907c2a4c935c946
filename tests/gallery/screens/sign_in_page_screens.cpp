// The sign-in page in each flow and method, and in the states inside them: the e-mail form during its
// resend cooldown, the login-and-password registration after the e-mail code went out, the new
// account's phrase after an export, and a build whose policy switched every form method off.
#include "app/account/sign_in/sign_in_page.h"
#include "app/account/sign_in/sign_in_page_state.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/gallery/screens/sign_in_page_support.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

using Field = SignInPageState::Field;

const GalleryRegistration kSignInPage{
    {"sign-in-page",
     {"login-email", "login-password", "login-key", "register-email", "register-password", "register-key",
      "login-email-cooldown", "register-password-code", "register-key-saved", "no-methods"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* account = new GalleryAccount;
         SignInPageDependencies dependencies = galleryPageDependencies(*account, environment);
         if (name == "no-methods") dependencies.isFeatureDisabled = [](const std::string&) { return true; };
         auto* state = new SignInPageState(std::move(dependencies));
         const bool registration = name.rfind("register-", 0) == 0;
         if (registration) state->selectFlow(AuthFlow::registration);
         const auto contains = [&name](const char* part) { return name.find(part) != std::string::npos; };
         if (contains("password")) state->selectMethod(AuthMethod::loginPassword);
         if (contains("key")) state->selectMethod(AuthMethod::seedPhrase);

         const bool arabic = environment.language() == AppLanguage::ar;
         if (name == "login-email-cooldown") {
             state->setText(Field::email, "mira@zelvo.test");
             state->startResendCooldown();
             environment.scheduler()->advance(std::chrono::seconds(1));
         }
         if (name == "login-password") state->setText(Field::login, arabic ? "ليلى" : "mira");
         if (name == "register-password-code") {
             state->setText(Field::login, arabic ? "ليلى" : "mira");
             state->setText(Field::password, "secret-pass");
             state->setText(Field::passwordConfirmation, "secret-pass");
             state->setText(Field::registrationEmail, "mira@zelvo.test");
         }
         if (name == "register-key-saved") {
             state->setSavedBackupPath(QStringLiteral("/home/mira/zelvo-vpn-recovery.zelvobak"));
             state->setSavedPhraseConfirmed(true);
         }
         if (name == "login-key") state->fillRecoveryWords("abandon ability able about above absent");

         auto* page = new SignInPage(state, SignInPageViewDependencies{environment.appearance(), nullptr});
         QWidget* frame = environment.inFrame(page);
         account->setParent(frame);
         if (name == "register-password-code") {
             // The code went out: the code field shows and the button counts down.
             markRegistrationCodeRequested(*state, environment);
         }
         // Forms below the header: the picture shows the form, as the user scrolls to it.
         if (name != "login-email" && name != "no-methods") scrollToForm(*frame, *page, name == "register-key-saved");
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
