// The account security screen as the user drives it, with offscreen clicks and typing, over the real
// controller against the fake backend over TLS in virtual time. The sign-in confirmation is scripted
// (it is the dialog's own business); the Telegram page is the real one on a real navigator.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/security/account_security_controller.h"
#include "app/account/security/confirmation/sign_in_confirmation_dialog.h"
#include "app/account/security/ui/account_security_screen.h"
#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "app/shell/frame/account_security_wiring.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "engine/ui/pending_result.h"
#include "engine/ui/snack_bar.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::kUserManager;
using testing::spinFor;
using testing::spinUntil;

// The messages are compared whole with what the snack bar, the notice or the Telegram page shows,
// so a changed English wording must be changed here too. This one serves both places: the screen's
// own snack bar and the message of the Telegram page when the window has run out.
constexpr const char* kConfirmFailed = "Could not confirm sign-in. Authorize again and try once more.";
constexpr const char* kConfirmedMessage = "Sign-in confirmed. Account changes are available for 10 minutes.";
// The two notice texts are the visible sign of the confirmation window: tests read which of them
// stands in the label to tell whether the screen took the window as open at its last rebuild.
constexpr const char* kNoticeConfirmed = "Sign-in confirmed. You can change account details for 10 minutes.";
constexpr const char* kNoticeNotConfirmed =
    "For important changes, we ask you to confirm sign-in again. This protects your account.";

// Builds a reply for any generated response type that has success, error_code and message. An
// empty argument leaves its field unset, which lets a test tell the server's text from the
// screen's own: answer<...>(true, "", "  Linked!  ") carries a message and no error code, while
// answer<...>(true) carries neither and the screen must supply the text.
template <class Response>
Response answer(bool success, const std::string& errorCode = {}, const std::string& message = {}) {
    Response r;
    r.set_success(success);
    if (!errorCode.empty()) r.set_error_code(errorCode);
    if (!message.empty()) r.set_message(message);
    return r;
}

// Puts a real page and controller on a real navigator and replaces what surrounds them by scripts
// and counters. A test queues server replies and confirmation answers, clicks, calls settle(),
// then reads labels, recorded requests and counters. Replies and confirmations must be queued
// before the click that uses them.
class AccountSecurityScreenTest : public testing::AuthFixture {
protected:
    // The base goes first because the context and the handlers below use its preferences, clock
    // and backend. The context is installed before any page exists, since the Telegram page takes
    // its message timing from it.
    void SetUp() override {
        AuthFixture::SetUp();
        storeTokens("access-1", "refresh-1", "user-1");
        // The Telegram page's messages are timed by the context's scheduler.
        auto context = std::make_shared<AppContext>();
        context->preferences = preferences;
        context->scheduler = scheduler;
        context->clock = clock;
        AppContext::install(context);
        // Telegram polls answer with the phase the test sets (the handler runs on a server thread).
        backend.on<usermanager::GetTelegramAuthChallengeRequest, usermanager::GetTelegramAuthChallengeResponse>(
            kUserManager, "GetTelegramAuthChallenge", [this](const auto& request, const auto&) {
                // Echoes the challenge id of the request, so the reply fits whatever challenge the
                // page holds. This is a standing handler and not a queued reply, because a page
                // may poll more than once while the test changes the phase.
                usermanager::GetTelegramAuthChallengeResponse r;
                r.set_success(true);
                r.set_challenge_id(request.challenge_id());
                r.set_status(static_cast<usermanager::TelegramAuthChallengeStatus>(phase.load()));
                return r;
            });
        backend.on<usermanager::CancelTelegramAuthChallengeRequest, usermanager::CancelTelegramAuthChallengeResponse>(
            kUserManager, "CancelTelegramAuthChallenge", [](const auto& request, const auto&) {
                usermanager::CancelTelegramAuthChallengeResponse r;
                r.set_success(true);
                r.set_challenge_id(request.challenge_id());
                r.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED);
                return r;
            });
        window.resize(530, 900);
        // The language is set on the window before a page is pushed, so the screen already builds
        // its first texts in English, the language the expected strings are written in.
        AppLocalizations::provide(&window, AppLanguage::en);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // An empty widget is the navigator's root, so that the security page is a pushed page and
        // pop() in closePage() has something to return to.
        navigator = new Navigator(new QWidget, &window);
        layout->addWidget(navigator);
        window.show();
    }
    // The navigator and its pages go first, while the scheduler, context and backend they use
    // still exist. The drained events let work that the deletion left behind run before the
    // singletons and the context are taken away. The pointer is null if the navigator is already
    // gone, and deleting null does nothing.
    void TearDown() override {
        delete navigator.data();
        drainEvents();
        Singletons::resetAll();
        AppContext::uninstall();
        AuthFixture::TearDown();
    }

    // The controller gets the fixture's clock, so clock->advance() moves it through the
    // confirmation window. With the default status there is no login, e-mail or confirmation, and
    // the first protected action has to ask.
    void makeController(AccountSecurityStatus status = {}) {
        controller = AccountSecurityController::create(std::move(status), {*client, clock});
    }
    // Copies the controller pointer as it is now, so makeController() must run first. The
    // callbacks write to the fixture's counters, which tests read as proof that a step did or did
    // not happen.
    AccountSecurityScreenDependencies dependencies() {
        AccountSecurityScreenDependencies d;
        d.controller = controller;
        d.onAccountChanged = [this]() -> QCoro::Task<> {
            // Counted before the wait below, so hostRefreshes == 1 tells a test that the refresh
            // has begun even while it is held.
            ++hostRefreshes;
            if (holdRefresh) {
                // The coroutine awaits its own copy, which lives in its frame across the
                // suspension. The copy shares its outcome with holdRefresh: completing holdRefresh
                // in the test resumes this wait.
                auto held = *holdRefresh;
                co_await held;
            }
        };
        d.confirmSignIn = [this](QWidget* host, AccountSecurityStatus status) -> QCoro::Task<bool> {
            EXPECT_EQ(host, screen());
            // Keeps the status each request came with, so dialogs.size() is the number of times
            // the user was asked. An empty queue answers false: a test that sets confirmations =
            // {true} gets one consent, and a second request is declined. Nothing here marks the
            // sign-in as confirmed; after a true answer that is left to the code under test.
            dialogs.push_back(std::move(status));
            const bool confirmed = confirmations.empty() ? false : confirmations.front();
            if (!confirmations.empty()) confirmations.pop_front();
            co_return confirmed;
        };
        // Opens the real page with the store's challenge calls, but with the virtual scheduler and
        // clock, so polls come when a test advances the scheduler. openLink reports success
        // without starting Telegram or a browser.
        d.openTelegramLink = [this](QWidget* host, TelegramOnConfirmed onConfirmed) {
            TelegramSignInDependencies telegram;
            telegram.calls = TelegramChallengeCalls::of(*store);
            telegram.scheduler = scheduler;
            telegram.clock = clock;
            telegram.openLink = [](std::string) -> QCoro::Task<bool> { co_return true; };
            return openTelegramLinkPage(host, std::move(telegram), std::move(onConfirmed));
        };
        d.refreshSession = [this]() -> QCoro::Task<> {
            ++sessionRefreshes;
            co_return;
        };
        d.scheduler = scheduler;
        return d;
    }
    // The status counts only when there is no controller yet. With one in place it is ignored and
    // the page opens on the existing state, which is how the reopening test carries its window
    // over; a test that wants a fresh start resets the controller first.
    void open(AccountSecurityStatus status = {}) {
        if (!controller) makeController(std::move(status));
        page = new AccountSecurityPage(dependencies());
        navigator->push(page);
        drainEvents();
    }
    // Waits for the page object itself to be destroyed, since leaving the navigator's stack and
    // being deleted need not happen at the same moment. Without the wait, a test could still meet
    // the old page's widgets by name.
    void closePage() {
        QPointer<AccountSecurityPage> closing = page;
        navigator->pop();
        ASSERT_TRUE(spinUntil([&] { return closing.isNull(); }));
    }
    // Null once the page is destroyed, which the confirmation script and message() rely on.
    // state() has no such check and may be called only while the page lives.
    AccountSecurityScreen* screen() const { return page ? &page->screen() : nullptr; }
    AccountSecurityScreenState& state() { return page->screen().state(); }

    // Searches the whole window by object name and also finds hidden widgets. Tests need both:
    // they check that the code field is not visible yet, and they read the Telegram button while
    // the Telegram page covers it.
    template <class W = QWidget>
    W* find(const char* name) const {
        auto* w = window.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* button(const char* key) const { return find<QPushButton>(key); }
    QLineEdit* field(const char* key) const { return find<QLineEdit>(key); }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    void type(const char* key, const QString& text) {
        QLineEdit* edit = field(key);
        // clear() makes the typed text replace the old one. The characters then arrive as key
        // events, so the field reports an edit by the user, which setText() would not do; the rule
        // that typed text stays against a later sync depends on that difference.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void click(const char* key) {
        QPushButton* b = button(key);
        // A simulated click on a hidden or disabled button has no effect, and a later check that
        // nothing was sent would then pass for the wrong reason. The key in the failure text names
        // the button.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << key;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Until the screen's actions have all ended.
    void settle() {
        // A destroyed page counts as settled, as its state can no longer be asked. Otherwise all
        // four busy flags must be down. Called right after a click, this relies on the action
        // having raised its flag during the click; the drained events then bring the rebuilt texts
        // and the snack bar.
        ASSERT_TRUE(spinUntil([&] {
            return !page || (!state().requestingCode() && !state().confirmingEmail() && !state().savingPassword() &&
                             !state().linkingTelegram());
        }));
        drainEvents();
    }
    // An empty string stands for no page as well as for no snack bar, so comparing with "" checks
    // that the screen shows no message.
    QString message() const {
        SnackBar* bar = screen() ? SnackBar::current(screen()) : nullptr;
        return bar ? bar->text() : QString();
    }
    std::size_t callsTo(const char* call) const { return backend.callsTo(kUserManager, call).size(); }
    template <class Request>
    Request lastRequest(const char* call) const {
        // With no recorded call the request stays at its defaults, so a missing call shows up as
        // an empty field in the comparison. The Request type must be the one belonging to the
        // named call, because the recorded bytes carry no type that is checked here.
        Request request;
        const auto calls = backend.callsTo(kUserManager, call);
        if (!calls.empty()) request.ParseFromString(calls.back().requestBytes);
        return request;
    }
    // Callers name Response explicitly, because it cannot be deduced through the conversion from a
    // plain response to a FakeReply. Taking a FakeReply also lets a test add a delay to the
    // answer.
    template <class Response>
    void answerWith(const char* call, testing::FakeReply<Response> reply) {
        backend.enqueue<Response>(kUserManager, call, std::move(reply));
    }
    void answerCreateChallenge() {
        // The id and secret set here must come back in the later link request, which is how the
        // tests see that the page passed on the challenge it was given. The pending status keeps
        // the page waiting until phase changes.
        usermanager::CreateTelegramAuthChallengeResponse r;
        r.set_success(true);
        r.set_challenge_id("ch-1");
        r.set_challenge_secret("secret-ch-1");
        r.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING);
        r.set_bot_username("zelvo_bot");
        backend.enqueue<usermanager::CreateTelegramAuthChallengeResponse>(kUserManager, "CreateTelegramAuthChallenge", r);
    }
    // Null whenever another page is on top, so it also tells whether the Telegram page is the
    // current one.
    TelegramSignInScreen* telegramPage() const { return qobject_cast<TelegramSignInScreen*>(navigator->currentPage()); }
    // Until the Telegram page shows its challenge with no call in flight, so that the next timer tick
    // polls.
    void waitForTelegramPage() {
        ASSERT_TRUE(spinUntil([&] {
            TelegramSignInScreen* telegram = telegramPage();
            return telegram && telegram->state().challenge() && !telegram->state().creating() &&
                   !telegram->state().polling();
        }));
    }

    QWidget window;
    // Guarded pointers, because the objects can be deleted by others: they turn null by
    // themselves, and settle(), screen() and closePage() test for that.
    QPointer<Navigator> navigator;
    QPointer<AccountSecurityPage> page;
    // Built from the base's clock object, not from a copy of its time, so the scheduler and the
    // controller work on the same clock.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>(clock);
    std::shared_ptr<AccountSecurityController> controller;
    std::deque<bool> confirmations;
    std::vector<AccountSecurityStatus> dialogs;
    std::optional<PendingResult<bool>> holdRefresh;
    int hostRefreshes = 0;
    int sessionRefreshes = 0;
    // Written by the test and read by the poll handler on a server thread, hence atomic. It holds
    // the enum as an int, and the handler casts it back.
    std::atomic<int> phase{usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING};
};

// Walks up to the edge of the window. The confirmation is given at 0:00, the requests in the loop
// come at 5:00 and 9:59 and pass without a dialog, and the one at exactly 10:00 asks again. The
// tenth minute's end is thus already outside the window.
TEST_F(AccountSecurityScreenTest, AConfirmationHoldsForTenWholeMinutesThenTheDialogAsksAgain) {
    AccountSecurityStatus start;
    start.login = "  anna  ";
    start.verifiedEmail = "old@example.org";
    open(start);
    EXPECT_EQ(field("security_login_field")->text(), "anna") << "the login field starts with the status's login";
    EXPECT_EQ(text("noticeText"), kNoticeNotConfirmed);

    // One consent for the whole test. The first click uses it up, so the request at 10:00 finds
    // the queue empty and is declined.
    confirmations = {true};
    type("security_email_field", "Anna@Example.org");
    answerWith<usermanager::RequestAccountEmailLinkCodeResponse>("RequestAccountEmailLinkCode",
                                                                 answer<usermanager::RequestAccountEmailLinkCodeResponse>(true));
    click("security_email_code_button");
    settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].verifiedEmail, std::optional<std::string>("old@example.org")) << "the dialog gets the status";
    EXPECT_EQ(text("noticeText"), kNoticeConfirmed);
    EXPECT_EQ(callsTo("RequestAccountEmailLinkCode"), 1u);

    // Within the window no dialog; the notice is evaluated at each rebuild.
    for (std::chrono::seconds step : {std::chrono::seconds(5min), 4min + 59s}) {
        clock->advance(step);
        // A queued reply answers one call, so each round needs its own. The clicks add up to three
        // requests: the first one and two from the loop.
        answerWith<usermanager::RequestAccountEmailLinkCodeResponse>(
            "RequestAccountEmailLinkCode", answer<usermanager::RequestAccountEmailLinkCodeResponse>(true));
        click("security_email_code_button");
        settle();
        EXPECT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(text("noticeText"), kNoticeConfirmed);
    }
    EXPECT_EQ(callsTo("RequestAccountEmailLinkCode"), 3u);

    // Ten whole minutes after the confirmation: the dialog again; declined, nothing is sent.
    clock->advance(1s);
    // No reply is queued here, since a declined confirmation must stop the action before the
    // server is called; the count stays at 3.
    click("security_email_code_button");
    settle();
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(callsTo("RequestAccountEmailLinkCode"), 3u);
    EXPECT_EQ(text("noticeText"), kNoticeNotConfirmed);
}

// Runs the same refusal through all four actions, so that none of them can send its call without
// asking first.
TEST_F(AccountSecurityScreenTest, ACancelledConfirmationShowsTheMessageSendsNothingAndFreesTheButton) {
    const struct {
        const char* button;
        const char* call;
    } actions[] = {
        {"security_email_code_button", "RequestAccountEmailLinkCode"},
        {"security_email_confirm_button", "ConfirmAccountEmailLink"},
        {"security_password_save_button", "SetAccountLoginPassword"},
        {"security_telegram_button", "CreateTelegramAuthChallenge"},
    };
    open();
    // The confirm button shows once a code was sent: one request inside a confirmed window first.
    controller->markSignInConfirmed();
    answerWith<usermanager::RequestAccountEmailLinkCodeResponse>("RequestAccountEmailLinkCode",
                                                                 answer<usermanager::RequestAccountEmailLinkCodeResponse>(true));
    click("security_email_code_button");
    settle();
    // Closes the window again while the confirm button stays visible, as it depends on a code
    // having been sent. The recorded calls are cleared as well; otherwise the preparing request
    // would break the zero count in the first round.
    controller->clearSignInConfirmation();
    backend.server().clearCalls();
    for (const auto& action : actions) {
        SCOPED_TRACE(action.button);
        // Each round starts with an empty record and exactly one refusal, so the size of 1 below
        // belongs to this button alone.
        dialogs.clear();
        confirmations = {false};
        click(action.button);
        settle();
        EXPECT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(message(), kConfirmFailed);
        EXPECT_EQ(callsTo(action.call), 0u);
        EXPECT_TRUE(button(action.button)->isEnabled());
        EXPECT_EQ(navigator->currentPage(), page.data()) << "no Telegram page";
    }
}

TEST_F(AccountSecurityScreenTest, GetCodeBecomesSendCodeAgainOnlyAfterASuccessfulRequest) {
    open();
    controller->markSignInConfirmed();
    EXPECT_EQ(button("security_email_code_button")->text(), "Get code");
    EXPECT_FALSE(field("security_email_code_field")->isVisible());

    answerWith<usermanager::RequestAccountEmailLinkCodeResponse>(
        "RequestAccountEmailLinkCode",
        answer<usermanager::RequestAccountEmailLinkCodeResponse>(false, "email_send_failed"));
    type("security_email_field", "  Anna@Example.ORG ");
    click("security_email_code_button");
    settle();
    EXPECT_EQ(message(), "Could not send the email code.");
    EXPECT_EQ(button("security_email_code_button")->text(), "Get code");
    EXPECT_FALSE(field("security_email_code_field")->isVisible());
    EXPECT_FALSE(button("security_email_confirm_button")->isVisible());

    // A success without a message of the server's: the screen's own text.
    answerWith<usermanager::RequestAccountEmailLinkCodeResponse>("RequestAccountEmailLinkCode",
                                                                 answer<usermanager::RequestAccountEmailLinkCodeResponse>(true));
    click("security_email_code_button");
    settle();
    // Of the two recorded requests this reads the later one, the successful retry.
    EXPECT_EQ(lastRequest<usermanager::RequestAccountEmailLinkCodeRequest>("RequestAccountEmailLinkCode").email(),
              "anna@example.org");
    EXPECT_EQ(message(), "Confirmation code was sent to email.");
    EXPECT_EQ(button("security_email_code_button")->text(), "Send code again");
    EXPECT_TRUE(field("security_email_code_field")->isVisible());
    EXPECT_TRUE(button("security_email_confirm_button")->isVisible());
    EXPECT_EQ(text("emailCodeLabel"), "Email code");

    // Confirming: the server's message trimmed, after the host's refresh; the fields keep their texts.
    answerWith<usermanager::ConfirmAccountEmailLinkResponse>(
        "ConfirmAccountEmailLink", answer<usermanager::ConfirmAccountEmailLinkResponse>(true, "", "  Linked!  "));
    // The spaces are dropped from the code that is sent but stay in the field: the server gets
    // "123456", while the field still reads " 123456 " at the end.
    type("security_email_code_field", " 123456 ");
    click("security_email_confirm_button");
    settle();
    const auto confirm = lastRequest<usermanager::ConfirmAccountEmailLinkRequest>("ConfirmAccountEmailLink");
    EXPECT_EQ(confirm.email(), "anna@example.org");
    EXPECT_EQ(confirm.code(), "123456");
    EXPECT_EQ(hostRefreshes, 1);
    EXPECT_EQ(message(), "Linked!");
    // The host refresh in this fixture only counts, so the new address can have come only from the
    // controller's own status, updated by the successful confirmation.
    EXPECT_EQ(text("emailSubtitle"), "Verified email: anna@example.org");
    EXPECT_EQ(field("security_email_code_field")->text(), " 123456 ");
    EXPECT_EQ(button("security_email_code_button")->text(), "Send code again") << "never reset while the screen lives";
}

// An account with a login shows it, also when the status learns it after the screen opened; once the
// user types, the typed text stays.
TEST_F(AccountSecurityScreenTest, TheLoginFieldShowsTheAccountsLoginUntilTheUserTypes) {
    open(AccountSecurityStatus{.login = "demo", .passwordConfigured = true});
    EXPECT_EQ(field("security_login_field")->text(), "demo");
    EXPECT_EQ(text("loginSubtitle"), "Login and password sign-in is already set up.");
    closePage();

    // Without the reset, open() would keep the controller whose login is "demo" and the field
    // would not start empty.
    controller.reset();
    open();
    EXPECT_EQ(field("security_login_field")->text(), "");
    // The store learns the login of the last sign-in, and the screen's controller syncs from it.
    store->setIdentityLabel("anna");
    store->setAuthMethod("login_password");
    controller->syncFromAccount(*store);
    drainEvents();
    EXPECT_EQ(field("security_login_field")->text(), "anna");
    type("security_login_field", "bob");
    // The store still says "anna", so this sync would bring the old login back if the field did
    // not remember that the user had edited it.
    controller->syncFromAccount(*store);
    drainEvents();
    EXPECT_EQ(field("security_login_field")->text(), "bob");
}

TEST_F(AccountSecurityScreenTest, SavingClearsOnlyThePasswordAndTheCardChangesBeforeTheRefreshEnds) {
    open();
    controller->markSignInConfirmed();
    EXPECT_EQ(text("loginSubtitle"), "Add a login and password as a backup sign-in method.");
    EXPECT_EQ(button("security_password_save_button")->text(), "Save login and password");
    EXPECT_EQ(field("security_password_field")->echoMode(), QLineEdit::Password);

    // Set before the click, this stops the save between the server's success and the end of the
    // refresh, the one stretch in which the card is already changed, the button still busy and no
    // message shown.
    holdRefresh = PendingResult<bool>();
    answerWith<usermanager::SetAccountLoginPasswordResponse>(
        "SetAccountLoginPassword", answer<usermanager::SetAccountLoginPasswordResponse>(true, "", "server text"));
    // The two fields are treated differently: the login "  anna " is sent as "anna", but the
    // password goes out with its spaces, because they can be part of it. After success the
    // password field is emptied and the login field keeps its text as typed.
    type("security_login_field", "  anna ");
    type("security_password_field", " secret pw ");
    click("security_password_save_button");
    ASSERT_TRUE(spinUntil([&] { return hostRefreshes == 1; }));
    drainEvents();
    const auto sent = lastRequest<usermanager::SetAccountLoginPasswordRequest>("SetAccountLoginPassword");
    EXPECT_EQ(sent.login(), "anna");
    EXPECT_EQ(sent.password(), " secret pw ") << "the password as typed";
    // The refresh has not ended: the card already shows the set-up texts.
    EXPECT_EQ(text("loginSubtitle"), "Login and password sign-in is already set up.");
    EXPECT_EQ(button("security_password_save_button")->text(), "Update login and password");
    EXPECT_EQ(field("security_password_field")->text(), "");
    EXPECT_EQ(field("security_login_field")->text(), "  anna ");
    EXPECT_FALSE(button("security_password_save_button")->isEnabled()) << "busy until the refresh ends";
    EXPECT_EQ(message(), "");
    // Calls the state directly, since the disabled button would swallow a click. The call must
    // return at once although the first save is still held, and the count of 1 shows that no
    // second request went out.
    testing::runTask(state().saveLoginPassword());
    EXPECT_EQ(callsTo("SetAccountLoginPassword"), 1u) << "a second start while busy does nothing";

    holdRefresh->complete(true);
    settle();
    EXPECT_EQ(message(), "Username and password saved.") << "the server's text is not shown";
    EXPECT_TRUE(button("security_password_save_button")->isEnabled());

    // Scrolled to the end, the message leaves the button free.
    for (int height : {900, 520}) {
        window.resize(530, height);
        drainEvents();
        auto* scroll = screen()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        drainEvents();
        SnackBar* bar = SnackBar::current(screen());
        ASSERT_NE(bar, nullptr);
        QPushButton* save = button("security_password_save_button");
        // The button and the snack bar have different parents, so both rectangles are mapped into
        // the window's coordinates before they are compared.
        const QRect saveRect(save->mapTo(&window, QPoint(0, 0)), save->size());
        const QRect barRect(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        EXPECT_FALSE(saveRect.intersects(barRect)) << height;
    }
}

// The padded code must work like the plain one, so error codes are trimmed before they are
// matched. Nothing is typed into the fields: the outcome comes from the queued reply.
TEST_F(AccountSecurityScreenTest, AFreshSessionRefusalShowsTheConfirmationTextAndClearsTheWindow) {
    for (const char* code : {"fresh_session_required", " fresh_session_required "}) {
        SCOPED_TRACE(code);
        controller.reset();
        open();
        // The single consent opens the window for the first click, and the server's refusal must
        // then close it. The second click finds the queue empty, so it is declined, but the one
        // recorded dialog shows that the user was asked again.
        confirmations = {true};
        answerWith<usermanager::SetAccountLoginPasswordResponse>(
            "SetAccountLoginPassword", answer<usermanager::SetAccountLoginPasswordResponse>(false, code));
        click("security_password_save_button");
        settle();
        EXPECT_EQ(message(), kConfirmFailed);
        EXPECT_FALSE(controller->hasFreshSignIn());
        EXPECT_EQ(text("noticeText"), kNoticeNotConfirmed);
        EXPECT_EQ(hostRefreshes, 0);

        // The next attempt asks again.
        dialogs.clear();
        click("security_password_save_button");
        settle();
        EXPECT_EQ(dialogs.size(), 1u);
        closePage();
    }
    // Any other refusal shows the result's text and keeps the window.
    controller.reset();
    open();
    // Opens the window without a dialog, so its survival after the refusal can be checked on its
    // own: a taken login says nothing about how fresh the sign-in is.
    controller->markSignInConfirmed();
    answerWith<usermanager::SetAccountLoginPasswordResponse>(
        "SetAccountLoginPassword", answer<usermanager::SetAccountLoginPasswordResponse>(false, "login_already_taken"));
    click("security_password_save_button");
    settle();
    EXPECT_EQ(message(), "This username is already taken.");
    EXPECT_TRUE(controller->hasFreshSignIn());
}

TEST_F(AccountSecurityScreenTest, AWindowRunOutAfterTheConfirmationClearsItAndOtherErrorsShowTheirText) {
    open();
    controller->markSignInConfirmed();
    // Hands the error straight to the handler, as if the window had run out between the
    // confirmation and the call. No request or reply is involved.
    state().handleActionError(std::make_exception_ptr(FreshSignInRequiredError()));
    EXPECT_EQ(message(), kConfirmFailed);
    EXPECT_FALSE(controller->currentStatus().signInConfirmedAt);
    EXPECT_EQ(text("noticeText"), kNoticeNotConfirmed);

    controller->markSignInConfirmed();
    state().handleActionError(std::make_exception_ptr(GrpcError(14, "unavailable")));
    // The expected text comes from the shared error function, so this checks which text was chosen
    // and not its wording. The next check makes sure that it differs from the confirmation text.
    EXPECT_EQ(message(), accountActionErrorText(std::make_exception_ptr(GrpcError(14, "unavailable"))));
    EXPECT_NE(message(), kConfirmFailed);
    EXPECT_TRUE(controller->hasFreshSignIn()) << "only a missing confirmation clears it";
}

// An account that is already linked can still go through the flow, and leaving the Telegram page
// counts as the user's own choice: no message, no link request and no session refresh.
TEST_F(AccountSecurityScreenTest, LinkedStillStartsTheLinkFlowAndClosingThePageShowsNothing) {
    AccountSecurityStatus linked;
    linked.telegramLinked = true;
    open(linked);
    EXPECT_EQ(text("telegramSubtitle"), "Telegram is linked to this account.");
    EXPECT_EQ(button("security_telegram_button")->text(), "Linked");
    controller->markSignInConfirmed();

    answerCreateChallenge();
    click("security_telegram_button");
    waitForTelegramPage();
    EXPECT_FALSE(button("security_telegram_button")->isEnabled());
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 1u);
    EXPECT_TRUE(dialogs.empty()) << "confirmed within the window";

    QTest::mouseClick(telegramPage()->findChild<QPushButton*>("close"), Qt::LeftButton);
    // The linking flag stays up as long as the Telegram page is open, so this wait ends only after
    // the close has been passed back to the screen.
    settle();
    EXPECT_EQ(navigator->currentPage(), page.data());
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(button("security_telegram_button")->isEnabled());
    EXPECT_EQ(callsTo("LinkTelegramAccount"), 0u);
    EXPECT_EQ(sessionRefreshes, 0);
}

TEST_F(AccountSecurityScreenTest, AConfirmedChallengeLinksTelegramClosesThePageAndRefreshes) {
    open();
    confirmations = {true};
    answerCreateChallenge();
    click("security_telegram_button");
    waitForTelegramPage();
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 1u);
    EXPECT_EQ(dialogs.size(), 1u);

    answerWith<usermanager::LinkTelegramAccountResponse>("LinkTelegramAccount",
                                                         answer<usermanager::LinkTelegramAccountResponse>(true));
    // The phase goes first: advancing by one poll interval fires the timer, and the handler reads
    // the phase when it answers that poll. The reply to the link call is queued already, as the
    // page sends it without another click.
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    scheduler->advance(TelegramSignInScreenState::kPollInterval);
    settle();
    const auto link = lastRequest<usermanager::LinkTelegramAccountRequest>("LinkTelegramAccount");
    EXPECT_EQ(link.challenge_id(), "ch-1");
    EXPECT_EQ(link.challenge_secret(), "secret-ch-1");
    EXPECT_EQ(navigator->currentPage(), page.data());
    EXPECT_EQ(message(), "Telegram is linked to the account.");
    EXPECT_EQ(hostRefreshes, 1) << "the page's finishing step refreshed the host";
    EXPECT_EQ(sessionRefreshes, 1);
    EXPECT_EQ(button("security_telegram_button")->text(), "Linked");
    EXPECT_EQ(text("telegramSubtitle"), "Telegram is linked to this account.");
}

TEST_F(AccountSecurityScreenTest, TheWindowRunningOutWhileTheTelegramPageIsOpenLeavesThePageUsable) {
    open();
    confirmations = {true};
    answerCreateChallenge();
    click("security_telegram_button");
    waitForTelegramPage();
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 1u);
    TelegramSignInScreen* telegram = telegramPage();
    ASSERT_NE(telegram, nullptr);
    // message() reads the security screen's snack bar, so the Telegram page's messages are caught
    // from its signal instead. The test also uses them to know when the attempt has ended.
    std::vector<QString> pageMessages;
    QObject::connect(&telegram->state(), &TelegramSignInScreenState::snack,
                     [&](const QString& t) { pageMessages.push_back(t); });

    // The user confirms in Telegram ten minutes after confirming sign-in.
    clock->advance(10min);
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    scheduler->advance(TelegramSignInScreenState::kPollInterval);
    ASSERT_TRUE(spinUntil([&] { return !pageMessages.empty(); }));
    drainEvents();
    EXPECT_EQ(pageMessages, std::vector<QString>{kConfirmFailed});
    EXPECT_EQ(callsTo("LinkTelegramAccount"), 0u) << "nothing is sent outside the window";
    EXPECT_FALSE(telegram->state().finishing()) << "the page is back in its ready state";
    EXPECT_FALSE(telegram->state().done());
    // The challenge is kept and the user can check its status again, so running out of time does
    // not force a new start of the Telegram flow.
    EXPECT_TRUE(telegram->state().canCheckStatus());
    EXPECT_EQ(telegramPage(), telegram);
    EXPECT_FALSE(controller->currentStatus().signInConfirmedAt) << "the confirmation is cleared";

    // Closing the page then frees the Telegram button without a message of the screen's.
    QTest::mouseClick(telegram->findChild<QPushButton*>("close"), Qt::LeftButton);
    settle();
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(button("security_telegram_button")->isEnabled());
}

// The counterpart of the previous test: the window is open here, so the link request is sent and
// the server refuses it. The page therefore shows the text of that result and not kConfirmFailed,
// yet the confirmation is cleared in both cases.
TEST_F(AccountSecurityScreenTest, ARefusedLinkKeepsThePageOpenWithTheResultsText) {
    open();
    controller->markSignInConfirmed();
    answerCreateChallenge();
    click("security_telegram_button");
    waitForTelegramPage();
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 1u);
    TelegramSignInScreen* telegram = telegramPage();
    std::vector<QString> pageMessages;
    QObject::connect(&telegram->state(), &TelegramSignInScreenState::snack,
                     [&](const QString& t) { pageMessages.push_back(t); });
    answerWith<usermanager::LinkTelegramAccountResponse>(
        "LinkTelegramAccount", answer<usermanager::LinkTelegramAccountResponse>(false, "fresh_session_required"));
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    scheduler->advance(TelegramSignInScreenState::kPollInterval);
    ASSERT_TRUE(spinUntil([&] { return !pageMessages.empty(); }));
    EXPECT_EQ(pageMessages, std::vector<QString>{"Confirm your sign-in again before changing account security."});
    EXPECT_FALSE(controller->hasFreshSignIn()) << "a fresh-session refusal clears the confirmation";
    EXPECT_EQ(telegramPage(), telegram);
    EXPECT_EQ(hostRefreshes, 0);
}

TEST_F(AccountSecurityScreenTest, ResultsAfterTheScreenIsGoneStillUpdateTheControllerButShowNothing) {
    open();
    controller->markSignInConfirmed();
    // The delay keeps the reply back so that the page can be closed while the call is under way.
    // Waiting for the recorded call before closing makes sure the request had really reached the
    // server.
    answerWith<usermanager::SetAccountLoginPasswordResponse>(
        "SetAccountLoginPassword",
        testing::FakeReply<usermanager::SetAccountLoginPasswordResponse>(
            answer<usermanager::SetAccountLoginPasswordResponse>(true))
            .withDelay(300ms));
    type("security_login_field", "anna");
    type("security_password_field", "pw");
    click("security_password_save_button");
    ASSERT_TRUE(spinUntil([&] { return callsTo("SetAccountLoginPassword") == 1; }));
    closePage();

    // The page is gone, so settle() would return at once; the test watches the controller, which
    // it keeps alive through its own pointer.
    ASSERT_TRUE(spinUntil([&] { return controller->currentStatus().passwordConfigured; }));
    // Gives a wrong refresh or message some time to appear, since the checks below are for things
    // that must not happen.
    spinFor(50ms);
    EXPECT_EQ(controller->currentStatus().login, std::optional<std::string>("anna"));
    EXPECT_EQ(hostRefreshes, 0) << "the gone screen does not refresh its host";
    EXPECT_EQ(SnackBar::current(&window), nullptr);

    // Reopened on the same controller: the window and the new status carry over.
    open();
    EXPECT_EQ(text("noticeText"), kNoticeConfirmed);
    EXPECT_EQ(button("security_password_save_button")->text(), "Update login and password");
    EXPECT_EQ(field("security_login_field")->text(), "anna");
}

// End to end: the screen asks the real confirmation dialog, which re-authenticates with the login and
// password against the backend; only then is the change sent.
TEST_F(AccountSecurityScreenTest, TheRealDialogConfirmsByPasswordAndThenTheChangeIsSent) {
    // A first sign-in gives the store a real session for the dialog to confirm again. Its calls
    // are cleared afterwards, so the single Authenticate call checked at the end is the dialog's.
    answerSignIn(testing::signedInAnswer("access-1", "refresh-1", "user-1"));
    answerSnapshot("user-1");
    ASSERT_TRUE(testing::runTask(store->signInWithLoginPassword("anna", "old pw")));
    backend.server().clearCalls();
    AccountSecurityStatus status;
    status.login = "anna";
    status.passwordConfigured = true;
    // Must come before dependencies(), which copies the controller pointer. The scripted
    // confirmation is then replaced by the real dialog, so confirmations and dialogs play no part
    // in this test.
    makeController(status);
    const auto realDialog = signInConfirmationDialog(*store);
    AccountSecurityScreenDependencies d = dependencies();
    d.confirmSignIn = realDialog;
    page = new AccountSecurityPage(std::move(d));
    navigator->push(page);
    drainEvents();

    // Only the password is typed; the login comes from the status, both in this form and in the
    // dialog, and must be "anna" in both requests.
    type("security_password_field", "new secret");
    click("security_password_save_button");
    SignInConfirmationDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = window.findChild<SignInConfirmationDialog*>()) && dialog->isVisible(); }));
    drainEvents();
    EXPECT_EQ(callsTo("SetAccountLoginPassword"), 0u) << "nothing before the confirmation";

    // Queued before the dialog is submitted, because after that click everything runs on by
    // itself: the sign-in with new tokens, the account snapshot, then the held-back password
    // change.
    answerSignIn(testing::signedInAnswer("access-2", "refresh-2", "user-1"));
    answerSnapshot("user-1");
    answerWith<usermanager::SetAccountLoginPasswordResponse>("SetAccountLoginPassword",
                                                             answer<usermanager::SetAccountLoginPasswordResponse>(true));
    auto* login = dialog->findChild<QLineEdit*>("security_reauth_login_field");
    auto* password = dialog->findChild<QLineEdit*>("security_reauth_password_field");
    ASSERT_TRUE(login && password);
    EXPECT_EQ(login->text(), "anna");
    QTest::keyClicks(password, "old pw");
    QTest::mouseClick(dialog->findChild<QPushButton*>("security_reauth_submit_button"), Qt::LeftButton);
    settle();

    const auto reauth = backend.callsTo(kUserManager, "Authenticate");
    ASSERT_EQ(reauth.size(), 1u);
    usermanager::AuthenticateRequest sent;
    sent.ParseFromString(reauth[0].requestBytes);
    EXPECT_EQ(sent.method(), usermanager::AUTH_METHOD_LOGIN_PASSWORD);
    EXPECT_EQ(sent.login(), "anna");
    EXPECT_EQ(sent.password(), "old pw");
    ASSERT_EQ(callsTo("SetAccountLoginPassword"), 1u);
    const auto change = lastRequest<usermanager::SetAccountLoginPasswordRequest>("SetAccountLoginPassword");
    EXPECT_EQ(change.login(), "anna");
    EXPECT_EQ(change.password(), "new secret");
    EXPECT_EQ(backend.callsTo(kUserManager, "SetAccountLoginPassword")[0].metadata.count("authorization"), 1u);
    EXPECT_TRUE(controller->hasFreshSignIn());
    EXPECT_EQ(message(), "Username and password saved.");
    EXPECT_EQ(window.findChild<SignInConfirmationDialog*>(), nullptr) << "the dialog closed";
}

// The page is opened once and its language switched while it lives, so this covers the
// retranslation of existing widgets and not just their first texts. The code button keeps its
// first wording because no code is requested here.
TEST_F(AccountSecurityScreenTest, TextsInEachLanguageAndArabicRightToLeft) {
    const struct {
        AppLanguage language;
        const char* title;
        const char* notice;
        const char* telegramButton;
        const char* codeButton;
        const char* saveButton;
    } cases[] = {
        {AppLanguage::en, "Account security", kNoticeNotConfirmed, "Link", "Get code", "Save login and password"},
        {AppLanguage::ru, "Безопасность аккаунта",
         "Для важных изменений мы просим подтвердить вход ещё раз. Это защищает аккаунт.", "Привязать",
         "Получить код", "Сохранить логин и пароль"},
        {AppLanguage::zh, "账号安全", "进行重要更改时，我们会要求再次确认登录，以保护账户。", "绑定", "获取验证码",
         "保存用户名和密码"},
        {AppLanguage::ar, "أمان الحساب", "عند التغييرات المهمة نطلب تأكيد الدخول مرة أخرى لحماية الحساب.", "ربط",
         "الحصول على الرمز", "حفظ اسم المستخدم وكلمة المرور"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(languageCode(c.language));
        AppLocalizations::provide(&window, c.language);
        window.setLayoutDirection(c.language == AppLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
        // No Qt translator is installed here that would send this event, so the test sends it to
        // each widget itself. sendEvent() delivers it directly, and the new texts can be read
        // right after the loop.
        QEvent change(QEvent::LanguageChange);
        for (QWidget* w : window.findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
        EXPECT_EQ(text("title"), QString::fromUtf8(c.title));
        EXPECT_EQ(text("noticeText"), QString::fromUtf8(c.notice));
        EXPECT_EQ(text("telegramTitle"), "Telegram");
        EXPECT_EQ(button("security_telegram_button")->text(), QString::fromUtf8(c.telegramButton));
        EXPECT_EQ(button("security_email_code_button")->text(), QString::fromUtf8(c.codeButton));
        EXPECT_EQ(button("security_password_save_button")->text(), QString::fromUtf8(c.saveButton));
        EXPECT_EQ(screen()->isRightToLeft(), c.language == AppLanguage::ar);
    }
    // The screen's messages follow its language too.
    confirmations = {false};
    click("security_password_save_button");
    settle();
    EXPECT_EQ(message(), QString::fromUtf8("تعذر تأكيد تسجيل الدخول. فوّض الدخول من جديد وحاول مرة أخرى."));
    window.setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace zelvo
