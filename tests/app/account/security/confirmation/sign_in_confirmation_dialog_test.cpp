// The sign-in confirmation dialog over a real window with a navigator, offscreen, driven by clicks and
// typing, with the account store against the fake backend over TLS, the fake file dialogs and a real
// backup file: the choice of method, each method's confirmation, failures that keep the dialog open,
// another account's credentials, cancelling while a code request runs, and the button layout.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/backup/backup_password_dialog.h"
#include "app/account/security/confirmation/sign_in_confirmation_dialog.h"
#include "app/account/sign_in_methods/apple_sign_in.h"
#include "app/account/sign_in_methods/google_sign_in.h"
#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "engine/ui/text_direction.h"
#include "plugins/stand_in_plugin.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/app/account/auth/auth_test_support.h"
#include "tests/app/account/backup/recovery_backup_test_files.h"
#include "tests/app/account/backup/watched_file_dialogs.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::FakePlatformService;
using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;
using Method = AccountSecurityReauthMethod;
using usermanager::AuthenticateRequest;

// Each fixture test queues the backend's answers first, then calls open(), which starts the
// dialog's coroutine and waits until the dialog is visible. Helpers reach the widgets by object
// name and send real clicks and keys, while waitIdle() spins until the dialog's state has no
// request or import running. closedWith() then takes the coroutine's bool, and the test compares
// the calls the backend recorded and the stored session with what it expects. The account store
// outlives a single dialog, so one test can open several in turn and the last sign-in method
// carries over between them.
const std::string kTwelve = "abandon ability able about above absent absorb abstract absurd abuse access accident";

// Builds a status with just the facts that method choice and the forms read. The login is optional
// because it only prefills the password form and plays no part in the choices tested here.
AccountSecurityStatus statusWith(std::optional<std::string> email, bool password, bool telegram,
                                 std::optional<std::string> login = std::nullopt) {
    AccountSecurityStatus status;
    status.verifiedEmail = std::move(email);
    status.passwordConfigured = password;
    status.telegramLinked = telegram;
    status.login = std::move(login);
    return status;
}

// Without the isolates that keep an address whole inside a right-to-left sentence.
QString withoutIsolates(QString text) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it. Both are invisible, so without
    // removing them a label that looks right would still differ from the expected string.
    text.remove(QChar(0x2066));
    text.remove(QChar(0x2069));
    return text;
}

// Checks the choice as a plain function of status and last method, with no window or store.
// E-mail, password and linked Telegram come from the status and are tried first; only when none
// applies does the last sign-in method decide.
TEST(ReauthMethodChoice, FirstRuleThatHoldsInItsOrder) {
    struct Case {
        const char* name;
        AccountSecurityStatus status;
        std::optional<std::string> lastMethod;
        Method expected;
    };
    // The early rows also satisfy later rules, which is what pins the order. The first has an
    // e-mail, a password, Telegram and a last method of seed_phrase, and must still give email; a
    // table with one fact per row would pass in any order.
    const Case cases[] = {
        {"e-mail before password and Telegram", statusWith("a@b.test", true, true), "seed_phrase", Method::email},
        {"blank e-mail does not count", statusWith("   ", true, false), std::nullopt, Method::password},
        {"password before Telegram", statusWith(std::nullopt, true, true), "google_sso", Method::password},
        {"linked Telegram", statusWith(std::nullopt, false, true), "apple_sso", Method::telegram},
        {"signed in with Telegram", statusWith(std::nullopt, false, false), "telegram", Method::telegram},
        {"Apple", statusWith(std::nullopt, false, false), "apple_sso", Method::apple},
        {"Apple registration", statusWith(std::nullopt, false, false), "register_apple_sso", Method::apple},
        {"Google", statusWith(std::nullopt, false, false), "google_sso", Method::google},
        {"Google registration", statusWith(std::nullopt, false, false), "register_google_sso", Method::google},
        {"phrase", statusWith(std::nullopt, false, false), "seed_phrase", Method::seedPhrase},
        {"phrase registration", statusWith(std::nullopt, false, false), "register_seed_phrase", Method::seedPhrase},
        // E-mail and password come only from the status.
        {"signed in by e-mail code only", statusWith(std::nullopt, false, false), "email_otp", Method::unavailable},
        {"signed in by password only", statusWith(std::nullopt, false, false), "login_password", Method::unavailable},
        {"nothing known", statusWith(std::nullopt, false, false), std::nullopt, Method::unavailable},
    };
    for (const auto& c : cases) {
        // Names the failing row, since the assertion below is the same source line for all of
        // them.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseReauthMethod(c.status, c.lastMethod), c.expected);
    }
}

// Adds the dialog's surroundings to the signed-in account setup: a window with a navigator,
// scripted Apple and Google plugins, recorded file dialogs and a virtual scheduler. At most one
// dialog is tracked at a time, through showing.
class SignInConfirmationDialogTest : public testing::AuthFixture {
protected:
    // The order matters: the store needs its hooks, the sign-in at the end needs the store, and
    // the dialog needs the window to be exposed. A fatal failure here makes the test framework
    // skip the test body.
    void SetUp() override {
        AuthFixture::SetUp();
        AccountStoreHooks hooks;
        // Leaves a trace in events, so a test can tell a full sign-in, which resets payments, from
        // a mere re-authentication.
        hooks.resetPayments = [this] { events.push_back("resetPayments"); };
        // The Apple hook holds its own reference to the plugin, while the Google hook goes through
        // the fixture's GoogleSignIn object, so later script() calls on either plugin take effect
        // without rebuilding the store.
        hooks.requestAppleIdentity = [plugin = apple] { return requestAppleIdentity(plugin); };
        hooks.requestGoogleIdentity = [this] { return google->requestIdentity(); };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, hooks});
        googlePlugin->script("init", [](const EncodableValue&) { return EncodableValue(); });
        // The standing answer to code requests. It reads mailing when a request arrives, so a test
        // can switch between success and email_send_failed from one click to the next.
        backend.on<usermanager::RequestEmailCodeRequest, usermanager::RequestEmailCodeResponse>(
            kUserManager, "RequestEmailCode", [this](const auto&, const auto&) {
                usermanager::RequestEmailCodeResponse answer;
                answer.set_success(mailing.load());
                if (!mailing) answer.set_error_code("email_send_failed");
                return answer;
            });
        // The standing answer says that the challenge is already confirmed and echoes the id it
        // was asked about. A test that needs a page which keeps waiting must register a pending
        // answer in its place before opening the page.
        backend.on<usermanager::GetTelegramAuthChallengeRequest, usermanager::GetTelegramAuthChallengeResponse>(
            kUserManager, "GetTelegramAuthChallenge", [](const auto& request, const auto&) {
                usermanager::GetTelegramAuthChallengeResponse answer;
                answer.set_success(true);
                answer.set_challenge_id(request.challenge_id());
                answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED);
                // Times are built on the base second 1704067200: the challenge expires 600 seconds
                // after it, and the confirmation on the next line lies 60 seconds after it, so
                // well before expiry.
                answer.set_expires_at_unix(1704067200 + 600);
                answer.set_confirmed_at_unix(1704067260);
                answer.set_telegram_user_id("42");
                answer.set_telegram_username("anna_tg");
                return answer;
            });
        // Lets a challenge be cancelled with success, for a page that is closed before the sign-in
        // is confirmed.
        backend.on<usermanager::CancelTelegramAuthChallengeRequest, usermanager::CancelTelegramAuthChallengeResponse>(
            kUserManager, "CancelTelegramAuthChallenge", [](const auto& request, const auto&) {
                usermanager::CancelTelegramAuthChallengeResponse answer;
                answer.set_success(true);
                answer.set_challenge_id(request.challenge_id());
                answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED);
                return answer;
            });

        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        // The host is the navigator's root page, so a depth of 1 means no page is open above it.
        // The navigator belongs to the window, and the dialogs are opened over the host.
        host = new QWidget;
        navigator = new Navigator(host, window.get());
        window->layout()->addWidget(navigator);
        // The localizations are provided before any dialog exists, so its texts can be looked up
        // while it is being built.
        setLanguage(AppLanguage::en);
        window->resize(800, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Comes last because it uses the store and the backend handlers set up above, and because
        // it clears the recorded calls.
        signIn();
    }
    // The window goes first, taking any dialog or page left open with it, while the store and
    // backend they refer to are still there.
    void TearDown() override {
        window.reset();
        AuthFixture::TearDown();
    }

    // Sets texts and layout direction together; only Arabic turns the window right to left. A test
    // calls it before open(), so that the dialog is built in the new language.
    void setLanguage(AppLanguage language) {
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
    }
    // Signed in as user-1 with the tokens access-0 / refresh-0; the last sign-in method as given.
    void signIn(const std::string& lastMethod = "email_otp") {
        // Both answers must be queued before the sign-in starts, because it authenticates and then
        // loads the account snapshot.
        answerSignIn(testing::signedInAnswer("access-0", "refresh-0", "user-1"));
        answerSnapshot("user-1");
        ASSERT_TRUE(runTask(store->signInWithEmailCode("111111", "anna@example.com")));
        // Signing in by e-mail code records its own method, so the wanted label has to be written
        // afterwards.
        store->setAuthMethod(lastMethod);
        // Forgets the setup's own requests. Without this the tests' exact counts, such as one
        // Authenticate call, would also include this sign-in.
        backend.server().clearCalls();
    }

    // Starts the dialog and returns once it is visible, without waiting for a code request it may
    // have begun. A test that cares about that request calls waitIdle() or watches sendingCode
    // itself.
    void open(AccountSecurityStatus status) {
        auto dependencies = SignInConfirmationDependencies::defaults(std::move(status), *store, host);
        // The defaults are kept except for time and files: the virtual scheduler and clock make
        // polling depend on the test, and the backup transfer uses the recorded file dialogs
        // instead of real ones.
        dependencies.scheduler = scheduler;
        dependencies.clock = clock;
        dependencies.backup = RecoveryBackupTransfer(dialogs, RecoveryBackupService(1000, 10000));
        result.reset();
        // The coroutine runs at once up to its first wait, and the task is kept so that its end
        // can be polled later. Dropping it here would lose the dialog's result.
        showing = std::make_unique<QCoro::Task<bool>>(showSignInConfirmationDialog(host, std::move(dependencies)));
        ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));
        drainEvents();
    }
    // The dialog's result, once it has closed.
    std::optional<bool> closedWith() {
        // An empty result means that no dialog was opened or that it did not close within five
        // seconds. It equals neither true nor false, so a dialog that hangs fails both kinds of
        // expectation.
        if (!showing) return std::nullopt;
        if (!spinUntil([&] { return showing->isReady(); }, 5s)) return std::nullopt;
        // The task is moved out and showing is cleared, so a result can be taken once; a second
        // call without a new open() gives an empty result.
        auto task = std::move(*showing);
        showing.reset();
        return runTask(std::move(task));
    }

    // Finds the live dialog. A closed one can stay in the widget tree while its sheet finishes, so
    // a sheet that has ended is skipped; otherwise the tests would go on driving a dialog whose
    // result is already decided. The sheet is the dialog's grandparent.
    SignInConfirmationDialog* dialog() const {
        for (auto* d : window->findChildren<SignInConfirmationDialog*>())
            if (auto* sheet = qobject_cast<ModalSheet*>(d->parentWidget()->parentWidget()); sheet && !sheet->isEnded()) return d;
        return nullptr;
    }
    // Drains pending events first, so the lookup sees the widgets as they are after the last state
    // change. A missing widget records a failure with its name and gives null, and the test goes
    // on.
    template <class W = QWidget>
    W* find(const char* name) {
        drainEvents();
        auto* d = dialog();
        W* widget = d ? d->findChild<W*>(name) : nullptr;
        if (!widget) ADD_FAILURE() << "no " << name;
        return widget;
    }
    bool shown(const char* name) {
        auto* widget = find(name);
        // Visibility is judged relative to the dialog, so a form hidden inside it counts as hidden
        // even though the widget exists, whatever the state of the window around it.
        return widget && widget->isVisibleTo(dialog());
    }
    void click(const char* name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button);
        // A mouse click on a disabled button does nothing, which would surface later as an
        // unexplained timeout. Checking here gives the button's name instead.
        ASSERT_TRUE(button->isEnabled()) << name << " is disabled";
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    }
    // Types at the cursor and does not clear the field, so the keys are added to any prefilled
    // text: a space typed after anna leaves the login as anna with a trailing space.
    void type(const char* name, const QString& text) {
        auto* field = find<QLineEdit>(name);
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    QString text(const char* name) {
        auto* label = find<QLabel>(name);
        return label ? withoutIsolates(label->text()) : QString();
    }
    // Looks at the banner's visibility before its text, so an empty string means that no error is
    // showing, even if the hidden label still holds an old message.
    QString errorBanner() { return shown("security_reauth_error_banner") ? text("security_reauth_error_text") : QString(); }
    // No dialog counts as idle too, so waiting ends when a successful submit closes the dialog
    // instead of running into a timeout.
    bool idle() {
        auto* d = dialog();
        return !d || (!d->state().submitting() && !d->state().sendingCode() && !d->state().importingBackup());
    }
    void waitIdle() {
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        drainEvents();
    }
    // Decodes the Authenticate requests recorded since the last clearing, so a test can check both
    // how many were sent and what they carried.
    std::vector<AuthenticateRequest> sentAuthentications() const {
        std::vector<AuthenticateRequest> sent;
        for (const auto& call : backend.callsTo(kUserManager, "Authenticate"))
            sent.push_back(call.requestAs<AuthenticateRequest>());
        return sent;
    }
    // Returns the addresses rather than a count, so one comparison proves both that a single code
    // was requested and that the address was trimmed.
    std::vector<std::string> codeRequests() const {
        std::vector<std::string> emails;
        for (const auto& call : backend.callsTo(kUserManager, "RequestEmailCode"))
            emails.push_back(call.requestAs<usermanager::RequestEmailCodeRequest>().email());
        return emails;
    }
    // Imports through the chip: the password typed into the password dialog, Return.
    void importWith(const QString& password) {
        click("security_reauth_seed_import_button");
        BackupPasswordDialogView* asked = nullptr;
        // The password is asked for before the file is chosen, so this dialog appears even when
        // the queued file answer is a dismissal. Answers must therefore be in openAnswers before
        // this helper is called.
        ASSERT_TRUE(spinUntil([&] { return (asked = window->findChild<BackupPasswordDialogView*>()) && asked->isVisible(); }));
        QTest::keyClicks(asked->field(), password);
        QTest::keyClick(asked->field(), Qt::Key_Return);
        // The password dialog goes away before the file has been read and decrypted; the import
        // itself is over only once waitIdle() returns.
        ASSERT_TRUE(spinUntil([&] { return !window->findChild<BackupPasswordDialogView*>(); }));
        waitIdle();
    }

    // Runs on the fixture's clock and moves only when a test advances it, so Telegram polling does
    // not go on by itself.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>(clock);
    std::shared_ptr<FakePlatformService> apple = std::make_shared<FakePlatformService>("Sign in with Apple");
    std::shared_ptr<FakePlatformService> googlePlugin = std::make_shared<FakePlatformService>("Google sign-in");
    // Built from googlePlugin, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    std::unique_ptr<GoogleSignIn> google = std::make_unique<GoogleSignIn>(googlePlugin, GoogleSignInConfig{"1-a", ""});
    std::shared_ptr<testing::backup::WatchedFileDialogs> dialogs = std::make_shared<testing::backup::WatchedFileDialogs>();
    std::atomic<bool> mailing{true};
    std::unique_ptr<QWidget> window;
    // The window's widget tree owns the host and the navigator; these are plain pointers to them
    // and must not be used after the window is reset.
    QWidget* host = nullptr;
    Navigator* navigator = nullptr;
    std::unique_ptr<QCoro::Task<bool>> showing;
    std::optional<bool> result;
};

TEST_F(SignInConfirmationDialogTest, EmailCodeIsRequestedOnOpenAndTheTypedCodeConfirms) {
    // All three status facts are present and the address has a blank on each side. The dialog must
    // choose e-mail and use the trimmed address both in the request and in the label.
    open(statusWith(" anna@example.com ", true, true, "anna"));
    // Waits for the request to be recorded and for its answer to be handled. The count alone would
    // be reached while the dialog still says that it is sending.
    ASSERT_TRUE(spinUntil([&] { return codeRequests().size() == 1u && idle(); }));
    EXPECT_EQ(codeRequests(), std::vector<std::string>{"anna@example.com"}) << "asked for without a click";
    drainEvents();
    EXPECT_EQ(text("security_reauth_email_text"), "Code sent to anna@example.com.");
    EXPECT_EQ(text("security_reauth_title"), "Confirm sign-in");
    EXPECT_EQ(text("security_reauth_subtitle"), "Confirm sign-in again to change account details.");
    EXPECT_FALSE(shown("security_reauth_password_form")) << "the e-mail wins over the password";
    EXPECT_EQ(find<QPushButton>("security_reauth_submit_button")->text(), "Continue");
    EXPECT_EQ(find<QPushButton>("security_reauth_resend_button")->text(), "Send again");

    // Queued before the code is submitted, since Return sends the request immediately.
    answerSignIn(testing::signedInAnswer("access-1", "refresh-1", "user-1"));
    answerSnapshot("user-1");
    type("security_reauth_email_code_field", " 123456 ");
    // Confirms with the keyboard, so the field's Return is tested here and the button in other
    // tests. The typed code has a blank on each side, yet the request must carry 123456.
    QTest::keyClick(find<QLineEdit>("security_reauth_email_code_field"), Qt::Key_Return);

    EXPECT_EQ(closedWith(), true);
    const auto sent = sentAuthentications();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method(), usermanager::AUTH_METHOD_EMAIL_CODE);
    EXPECT_EQ(sent[0].email(), "anna@example.com");
    EXPECT_EQ(sent[0].code(), "123456");
    EXPECT_EQ(store->authMethod(), "email_otp");
    // The session was access-0 after setup, so this proves that a successful confirmation stores
    // the new tokens and does not merely close the dialog.
    EXPECT_EQ(storedSession().at(kAccessTokenKey), "access-1");
    EXPECT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
}

TEST_F(SignInConfirmationDialogTest, WrongCodeKeepsTheDialogAndSendAgainAsksAgain) {
    open(statusWith("anna@example.com", false, false));
    // Lets the code request made on opening finish, because submitting is disabled while it runs.
    waitIdle();
    answerSignIn(testing::refusedAnswer("invalid_code"));
    type("security_reauth_email_code_field", "000000");
    click("security_reauth_submit_button");
    waitIdle();
    ASSERT_TRUE(store->sessionErrorText());
    EXPECT_EQ(errorBanner(), *store->sessionErrorText()) << "the store's own text";
    EXPECT_FALSE(errorBanner().isEmpty());
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized) << "the gate status as before";
    // A refused code leaves the earlier tokens in place, so the user remains signed in with the
    // session from before the dialog.
    EXPECT_EQ(storedSession().at(kAccessTokenKey), "access-0");

    // A failed code request shows its text and leaves "Send again" to try once more.
    mailing = false;
    click("security_reauth_resend_button");
    waitIdle();
    // The first request was made on opening and the second by this click; a failed one counts as
    // well, since the backend did receive it.
    EXPECT_EQ(codeRequests().size(), 2u);
    EXPECT_EQ(errorBanner(), "Could not send the email code.");
    EXPECT_TRUE(find<QPushButton>("security_reauth_resend_button")->isEnabled());
    mailing = true;
    click("security_reauth_resend_button");
    waitIdle();
    EXPECT_EQ(codeRequests().size(), 3u);
    EXPECT_TRUE(errorBanner().isEmpty()) << "a new request clears the banner";
    EXPECT_TRUE(dialog()->isVisible());
}

TEST_F(SignInConfirmationDialogTest, CancelWhileTheCodeRequestRunsClosesAtOnce) {
    // A single queued answer held back for 400 ms keeps the dialog in its sending state long
    // enough to inspect it and to cancel.
    backend.enqueue<usermanager::RequestEmailCodeResponse>(
        kUserManager, "RequestEmailCode",
        testing::FakeReply<usermanager::RequestEmailCodeResponse>([] {
            usermanager::RequestEmailCodeResponse answer;
            answer.set_success(true);
            return answer;
        }()).withDelay(400ms));
    open(statusWith("anna@example.com", false, false));
    ASSERT_TRUE(spinUntil([&] { return dialog()->state().sendingCode(); }));
    drainEvents();
    EXPECT_EQ(text("security_reauth_email_text"), "Sending a code to anna@example.com. Enter it to continue.");
    auto* resend = find<QPushButton>("security_reauth_resend_button");
    EXPECT_EQ(resend->text(), "Sending");
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_FALSE(find<QPushButton>("security_reauth_submit_button")->isEnabled()) << "no submit while sending";
    // Cancel stays available here, unlike while credentials are being checked, so a slow mail
    // request cannot hold the user in the dialog.
    EXPECT_TRUE(find<QPushButton>("security_reauth_cancel_button")->isEnabled());

    click("security_reauth_cancel_button");
    EXPECT_EQ(closedWith(), false);
    EXPECT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
    // The late answer arrives into nothing.
    ASSERT_TRUE(spinUntil([&] { return codeRequests().size() == 1u; }));
    // Longer than the 400 ms delay, so the answer comes in during this wait, when the dialog has
    // already closed.
    testing::spinFor(600ms);
    // Searches the whole window rather than using dialog(), which skips ended sheets: the widget
    // must really be destroyed, not just closed.
    EXPECT_EQ(window->findChildren<SignInConfirmationDialog*>().size(), 0u);
}

TEST_F(SignInConfirmationDialogTest, PasswordConfirmsWithTheLoginAndTheBusyStateBlocksTheButtons) {
    // Telegram is linked as well, so the visible password form also shows that the password takes
    // precedence. The login comes from the status and is prefilled.
    open(statusWith(std::nullopt, true, true, "anna"));
    EXPECT_TRUE(shown("security_reauth_password_form"));
    EXPECT_FALSE(shown("security_reauth_resend_button")) << "Send again only for the e-mail";
    EXPECT_EQ(find<QLineEdit>("security_reauth_login_field")->text(), "anna");
    EXPECT_EQ(find<QLineEdit>("security_reauth_password_field")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(codeRequests().empty());

    // The 300 ms delay leaves time to see the checking state before the dialog closes by itself.
    answerSignIn(testing::FakeReply<usermanager::AuthenticateResponse>(
                     testing::signedInAnswer("access-1", "refresh-1", "user-1"))
                     .withDelay(300ms));
    answerSnapshot("user-1");
    // Adds a blank to the prefilled anna. The login is trimmed before sending, while the password
    // typed next keeps its outer blanks, since they may be part of it.
    type("security_reauth_login_field", " ");
    type("security_reauth_password_field", " secret pw ");
    click("security_reauth_submit_button");
    // The click only starts the request; the button texts and enabled states below hold only once
    // the state says that it is submitting.
    ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->state().submitting(); }));
    drainEvents();
    EXPECT_EQ(find<QPushButton>("security_reauth_submit_button")->text(), "Checking");
    EXPECT_FALSE(find<QPushButton>("security_reauth_submit_button")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("security_reauth_cancel_button")->isEnabled()) << "no cancel while checking";
    EXPECT_TRUE(find("security_reauth_submit_progress")->isVisible());

    EXPECT_EQ(closedWith(), true);
    const auto sent = sentAuthentications();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method(), usermanager::AUTH_METHOD_LOGIN_PASSWORD);
    EXPECT_EQ(sent[0].login(), "anna") << "trimmed";
    EXPECT_EQ(sent[0].password(), " secret pw ") << "as typed";
    EXPECT_EQ(store->authMethod(), "login_password");
}

TEST_F(SignInConfirmationDialogTest, PhrasePasteAndImportFillTheFieldWithoutSubmitting) {
    // The status passed next offers nothing, so the choice falls to this label. It must be set
    // before opening for the phrase form to be shown.
    store->setAuthMethod("seed_phrase");
    open(statusWith(std::nullopt, false, false));
    EXPECT_TRUE(shown("security_reauth_seed_form"));
    auto* field = find<QPlainTextEdit>("security_reauth_seed_field");

    // More than twelve words with capitals and numbering: the normalised last twelve.
    QGuiApplication::clipboard()->setText("0. Zoo\n1. Abandon, 2. ABILITY able about above absent absorb abstract "
                                          "absurd abuse access accident");
    // Without numbers and punctuation the clipboard holds thirteen words, from zoo to accident.
    // The last twelve are kept, so zoo drops off the front and the capitals become lower case.
    click("security_reauth_seed_paste_button");
    EXPECT_EQ(field->toPlainText().toStdString(), kTwelve);
    // Nothing with letters: nothing changes.
    QGuiApplication::clipboard()->setText("12 34 !!");
    click("security_reauth_seed_paste_button");
    EXPECT_EQ(field->toPlainText().toStdString(), kTwelve);

    field->clear();
    // An empty answer stands for a file dialog that was dismissed, which must give a message
    // rather than silently do nothing.
    dialogs->openAnswers.push_back(std::nullopt);
    importWith("backup password");
    EXPECT_EQ(errorBanner(), "Backup file not selected");

    // Text of the user's own, so that a failed import which cleared or overwrote the field would
    // be noticed.
    field->setPlainText("my own words");
    dialogs->openAnswers.push_back(testing::backup::testDataPath("recovery_backup_golden.zelvobak"));
    importWith("wrong password");
    EXPECT_EQ(errorBanner(), "Could not open the encrypted backup. Check the password and try again.");
    EXPECT_EQ(field->toPlainText(), "my own words") << "the field is left as it was";

    // While the file is chosen and opened nothing else can start; Cancel still can.
    std::vector<std::string> whileOpen;
    dialogs->whileOpen = [&] {
        // Runs while the file dialog is open. It looks the buttons up directly, because find()
        // would drain events in the middle of the import; the list's order is the order expected
        // below.
        for (const char* name : {"security_reauth_submit_button", "security_reauth_seed_import_button",
                                 "security_reauth_seed_paste_button", "security_reauth_cancel_button"})
            if (auto* b = dialog()->findChild<QPushButton*>(name))
                whileOpen.push_back(std::string(name) + (b->isEnabled() ? " on" : " off"));
    };
    dialogs->openAnswers.push_back(testing::backup::testDataPath("recovery_backup_golden.zelvobak"));
    importWith(QString::fromStdString(testing::backup::kGoldenPassword));
    EXPECT_EQ(whileOpen, (std::vector<std::string>{"security_reauth_submit_button off",
                                                   "security_reauth_seed_import_button off",
                                                   "security_reauth_seed_paste_button off",
                                                   "security_reauth_cancel_button on"}));
    // The callback refers to local variables of this test, so it is taken off as soon as the
    // import it watched is over.
    dialogs->whileOpen = nullptr;
    EXPECT_EQ(field->toPlainText().toStdString(), testing::backup::kGoldenPhrase);
    EXPECT_TRUE(errorBanner().isEmpty());
    EXPECT_TRUE(sentAuthentications().empty()) << "an import does not confirm by itself";
    // One request for the dismissed dialog, one for the wrong password and one for the successful
    // import.
    EXPECT_EQ(dialogs->openRequests.size(), 3u);

    answerSignIn(testing::signedInAnswer("access-1", "refresh-1", "user-1"));
    answerSnapshot("user-1");
    // Blanks in front, capitals and a closing exclamation mark: submitting must normalise typed
    // text just as pasting does, so the request carries the plain twelve words.
    field->setPlainText("  " + QString::fromStdString(kTwelve).toUpper() + "!");
    click("security_reauth_submit_button");
    EXPECT_EQ(closedWith(), true);
    const auto sent = sentAuthentications();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method(), usermanager::AUTH_METHOD_SEED_PHRASE);
    EXPECT_EQ(sent[0].seed_phrase(), kTwelve);
}

TEST_F(SignInConfirmationDialogTest, TelegramConfirmsThroughThePageInLinkMode) {
    open(statusWith(std::nullopt, false, true));
    EXPECT_TRUE(shown("security_reauth_telegram_text"));
    EXPECT_EQ(find<QPushButton>("security_reauth_submit_button")->text(), "Open Telegram");

    // Closing the page leaves the dialog open as it was.
    backend.enqueue<usermanager::CreateTelegramAuthChallengeResponse>(
        kUserManager, "CreateTelegramAuthChallenge", [] {
            usermanager::CreateTelegramAuthChallengeResponse answer;
            answer.set_success(true);
            answer.set_challenge_id("ch-1");
            answer.set_challenge_secret("secret-1");
            answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING);
            return answer;
        }());
    // Replaces the setup's confirmed answer with a pending one. Otherwise the page could finish by
    // itself before the test closes it.
    backend.on<usermanager::GetTelegramAuthChallengeRequest, usermanager::GetTelegramAuthChallengeResponse>(
        kUserManager, "GetTelegramAuthChallenge", [](const auto& request, const auto&) {
            usermanager::GetTelegramAuthChallengeResponse answer;
            answer.set_success(true);
            answer.set_challenge_id(request.challenge_id());
            answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING);
            return answer;
        });
    click("security_reauth_submit_button");
    // The page is pushed above the host, so the depth goes from 1 to 2.
    ASSERT_TRUE(spinUntil([&] { return navigator->depth() == 2; }));
    EXPECT_TRUE(qobject_cast<TelegramSignInScreen*>(navigator->currentPage()));
    // The dialog is hidden but its sheet has not ended, so dialog() still finds it and its
    // coroutine keeps waiting for the page's outcome.
    EXPECT_FALSE(dialog()->isVisible()) << "the dialog steps aside for the page";
    // Waits for at least one status request, so the page is closed with its polling already begun,
    // not before it has started.
    ASSERT_TRUE(spinUntil([&] { return backend.callsTo(kUserManager, "GetTelegramAuthChallenge").size() >= 1u; }));
    navigator->pop();
    // The dialog must come back by itself and be idle again; being visible alone would not show
    // that the submit has been given up.
    ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible() && idle(); }));
    EXPECT_TRUE(errorBanner().isEmpty());
    EXPECT_TRUE(find<QPushButton>("security_reauth_submit_button")->isEnabled());
    EXPECT_TRUE(backend.callsTo(kUserManager, "ExchangeTelegramAuthChallenge").empty());

    // Confirmed in Telegram: the page hands the challenge over and the store re-authenticates with it.
    backend.enqueue<usermanager::CreateTelegramAuthChallengeResponse>(
        kUserManager, "CreateTelegramAuthChallenge", [] {
            usermanager::CreateTelegramAuthChallengeResponse answer;
            answer.set_success(true);
            answer.set_challenge_id("ch-2");
            answer.set_challenge_secret("secret-2");
            answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED);
            answer.set_expires_at_unix(1704067200 + 600);
            return answer;
        }());
    // From here on the status is confirmed for whichever challenge is asked about, so the second
    // page can finish.
    backend.on<usermanager::GetTelegramAuthChallengeRequest, usermanager::GetTelegramAuthChallengeResponse>(
        kUserManager, "GetTelegramAuthChallenge", [](const auto& request, const auto&) {
            usermanager::GetTelegramAuthChallengeResponse answer;
            answer.set_success(true);
            answer.set_challenge_id(request.challenge_id());
            answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED);
            answer.set_telegram_username("anna_tg");
            return answer;
        });
    // Queued for the exchange, which answers with the same type as a normal sign-in. The user is
    // still user-1, as another account would be refused.
    backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "ExchangeTelegramAuthChallenge",
                                                       testing::signedInAnswer("access-tg", "refresh-tg", "user-1"));
    answerSnapshot("user-1");
    // Drops what was recorded so far, so the check at the end sees only what this confirmation
    // causes.
    events.clear();
    click("security_reauth_submit_button");
    ASSERT_TRUE(spinUntil([&] { return navigator->depth() == 2; }));
    // Polling waits on virtual time but the answers travel in real time, so each advance by one
    // interval is followed by up to 500 ms of event handling. Five rounds bound the loop, and
    // closedWith() reports the failure if they are not enough.
    for (int i = 0; i < 5 && !showing->isReady(); ++i) {
        scheduler->advance(TelegramSignInScreenState::kPollInterval);
        spinUntil([&] { return showing->isReady(); }, 500ms);
    }
    EXPECT_EQ(closedWith(), true);
    const auto exchanges = backend.callsTo(kUserManager, "ExchangeTelegramAuthChallenge");
    ASSERT_EQ(exchanges.size(), 1u);
    // The challenge from the page that was closed, ch-1, must not be reused; the second attempt
    // creates and exchanges its own.
    EXPECT_EQ(exchanges[0].requestAs<usermanager::ExchangeTelegramAuthChallengeRequest>().challenge_id(), "ch-2");
    EXPECT_EQ(store->authMethod(), "telegram");
    EXPECT_EQ(store->identityLabel(), "anna_tg");
    EXPECT_EQ(storedSession().at(kAccessTokenKey), "access-tg");
    // Link mode: the dialog's re-authentication did the exchange, not the page's own sign-in (which
    // would have reset the payments and reported a login).
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_TRUE(spinUntil([&] { return navigator->depth() == 1; }));
}

TEST_F(SignInConfirmationDialogTest, GoogleCancelledSaysSoAndAppleConfirms) {
    // A registration label leads to the same method as the sign-in one. With an empty status it
    // alone selects Google.
    store->setAuthMethod("register_google_sso");
    open(statusWith(std::nullopt, false, false));
    EXPECT_TRUE(shown("security_reauth_google_note"));
    EXPECT_EQ(text("security_reauth_google_note"), "Secure Google account sign-in");
    EXPECT_EQ(find<QPushButton>("security_reauth_submit_button")->text(), "Sign in with Google");
    // The plugin reports the closed account chooser as an error. The dialog must turn it into its
    // general message, stay open and send nothing to the backend.
    googlePlugin->script("authenticate",
                         [](const EncodableValue&) -> EncodableValue { throw PlatformError("canceled", "closed"); });
    click("security_reauth_submit_button");
    waitIdle();
    EXPECT_EQ(errorBanner(), "Could not confirm sign-in.");
    EXPECT_TRUE(sentAuthentications().empty());
    click("security_reauth_cancel_button");
    EXPECT_EQ(closedWith(), false);

    // A second dialog in the same test: the store now names Apple, and the new dialog follows it
    // although the status is just as empty as before.
    store->setAuthMethod("apple_sso");
    open(statusWith(std::nullopt, false, false));
    EXPECT_EQ(find<QPushButton>("security_reauth_submit_button")->text(), "Sign in with Apple");
    // The e-mail has a blank on each side, and the identity label checked at the end must be the
    // trimmed address.
    apple->script("getAppleIDCredential", [](const EncodableValue&) {
        return EncodableValue(EncodableMap{{EncodableValue("identityToken"), EncodableValue("apple-jwt")},
                                           {EncodableValue("userIdentifier"), EncodableValue("001234.abcd")},
                                           {EncodableValue("email"), EncodableValue(" anna@icloud.test ")}});
    });
    answerSignIn(testing::signedInAnswer("access-a", "refresh-a", "user-1"));
    answerSnapshot("user-1");
    click("security_reauth_submit_button");
    EXPECT_EQ(closedWith(), true);
    const auto sent = sentAuthentications();
    // One call in the whole test, since the cancelled Google attempt ended before reaching the
    // backend.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sso_provider(), "apple");
    EXPECT_EQ(store->authMethod(), "apple_sso") << "the sign-in label, never the registration one";
    EXPECT_EQ(store->identityLabel(), "anna@icloud.test");
}

TEST_F(SignInConfirmationDialogTest, NoMethodOffersOnlyCancel) {
    // Having signed in by e-mail code is not enough: the status has no verified address to send a
    // code to, so no method is left.
    store->setAuthMethod("email_otp");
    open(statusWith(std::nullopt, false, false));
    EXPECT_TRUE(shown("security_reauth_unavailable_text"));
    EXPECT_EQ(text("security_reauth_unavailable_text"),
              "Add Telegram, email, or login and password to confirm important changes.");
    EXPECT_FALSE(shown("security_reauth_submit_button"));
    EXPECT_FALSE(shown("security_reauth_resend_button"));
    EXPECT_TRUE(shown("security_reauth_cancel_button"));
    // The method is read afresh from the store at each use.
    store->setAuthMethod("seed_phrase");
    EXPECT_EQ(dialog()->state().chooseMethod(), Method::seedPhrase);
    store->setAuthMethod("email_otp");
    EXPECT_EQ(dialog()->state().chooseMethod(), Method::unavailable);
    // Neither a click outside nor Escape closes it.
    QTest::mouseClick(dialog()->window(), Qt::LeftButton, {}, QPoint(4, 4));
    // The key goes to the sheet, the dialog's grandparent, which is the widget that would close on
    // Escape. The click before it lands near the window's corner, outside the dialog.
    QTest::keyClick(dialog()->parentWidget()->parentWidget(), Qt::Key_Escape);
    drainEvents();
    ASSERT_TRUE(dialog() && dialog()->isVisible());
    click("security_reauth_cancel_button");
    EXPECT_EQ(closedWith(), false);
    EXPECT_TRUE(sentAuthentications().empty());
}

// Credentials of another account must not switch the session: the answer's tokens are dropped, the
// signed-in user's stay, and the dialog says why.
TEST_F(SignInConfirmationDialogTest, AnotherAccountsCredentialsAreRefused) {
    // A copy of the whole stored session, not just the access token, so a change to any stored
    // value would show in the comparison below.
    const auto before = storedSession();
    ASSERT_EQ(before.at(kUserIdKey), "user-1");
    open(statusWith(std::nullopt, true, false, "anna"));
    // The backend accepts these credentials and answers with user-2, so the refusal has to come
    // from comparing the account with the signed-in user-1.
    answerSignIn(testing::signedInAnswer("access-other", "refresh-other", "user-2"));
    answerSnapshot("user-2");
    type("security_reauth_password_field", "bob's password");
    click("security_reauth_submit_button");
    waitIdle();
    ASSERT_TRUE(dialog() && dialog()->isVisible()) << "the dialog stays open";
    EXPECT_FALSE(errorBanner().isEmpty());
    // The general text would suggest a mistyped password, although the credentials were valid for
    // someone else.
    EXPECT_NE(errorBanner(), "Could not confirm sign-in.") << "a clear reason, not the generic text";
    EXPECT_EQ(storedSession(), before);
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->authMethod(), "email_otp") << "the labels of the signed-in account stay";
    click("security_reauth_cancel_button");
    EXPECT_EQ(closedWith(), false);
}

// Checks the layout from the real widget positions in both directions, opening a new dialog for
// each row, because language and window width are set before it is built.
TEST_F(SignInConfirmationDialogTest, ButtonsStandInOneRowWhenWideAndStackWhenNarrow) {
    struct Case {
        const char* name;
        AppLanguage language;
        int windowWidth;
        bool oneRow;
    };
    // Widths of 800 and 380 fall on either side of the one-row limit, and both are tried in both
    // directions, since mirroring must change the order in a row but not in a stack.
    const Case cases[] = {
        {"wide, left to right", AppLanguage::en, 800, true},
        {"wide, right to left", AppLanguage::ar, 800, true},
        {"narrow", AppLanguage::en, 380, false},
        {"narrow, right to left", AppLanguage::ar, 380, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLanguage(c.language);
        window->resize(c.windowWidth, 700);
        open(statusWith("anna@example.com", false, false));
        waitIdle();
        auto* d = dialog();
        ASSERT_TRUE(d);
        EXPECT_LE(d->width(), SignInConfirmationDialog::kMaxWidth);
        // Ties the layout to the dialog's own width rather than the window's; the next check then
        // fixes the outcome for this row, so a wrong limit cannot pass unnoticed.
        EXPECT_EQ(d->buttonsInOneRow(), d->width() >= SignInConfirmationDialog::kOneRowMinWidth);
        EXPECT_EQ(d->buttonsInOneRow(), c.oneRow);
        EXPECT_EQ(d->layoutDirection(), c.language == AppLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
        auto* cancel = find<QPushButton>("security_reauth_cancel_button");
        auto* resend = find<QPushButton>("security_reauth_resend_button");
        auto* submit = find<QPushButton>("security_reauth_submit_button");
        // Converts to the dialog's coordinates, so the positions can be compared even if the
        // buttons sit in different inner containers.
        const auto at = [d](QWidget* w) { return w->mapTo(d, QPoint(0, 0)); };
        if (c.oneRow) {
            // Compares vertical centres instead of top edges, so buttons of different heights
            // still count as one row.
            EXPECT_EQ(at(cancel).y() + cancel->height() / 2, at(submit).y() + submit->height() / 2);
            if (c.language == AppLanguage::ar) {
                // Mirrored: the row runs from the right, and ends at the left edge.
                EXPECT_GT(at(cancel).x(), at(resend).x());
                EXPECT_GT(at(resend).x(), at(submit).x());
                EXPECT_LE(at(submit).x(), 1);
            } else {
                EXPECT_LT(at(cancel).x(), at(resend).x());
                EXPECT_LT(at(resend).x(), at(submit).x());
                // The row must reach the dialog's right edge, with one pixel allowed for rounding;
                // the mirrored case allows the same at the left.
                EXPECT_GE(at(submit).x() + submit->width(), d->width() - 1);
            }
        } else {
            // Stacked from the top: send again, submit, cancel, each as wide as the dialog. The
            // order is the same in both directions.
            EXPECT_LT(at(resend).y(), at(submit).y());
            EXPECT_LT(at(submit).y(), at(cancel).y());
            for (QWidget* b : {cancel, resend, submit}) EXPECT_EQ(b->width(), d->width());
        }
        if (c.language == AppLanguage::ar) EXPECT_EQ(text("security_reauth_title"), "تأكيد تسجيل الدخول");
        click("security_reauth_cancel_button");
        EXPECT_EQ(closedWith(), false);
        // The next row changes the language and width and opens its own dialog, so this one must
        // be gone before that.
        ASSERT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
    }
}

}  // namespace
}  // namespace zelvo
