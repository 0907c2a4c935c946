// The sign-in page inside the real sign-in gate, over a real account store against the fake backend
// over TLS, in virtual time: typing into the fields and clicking the buttons of each method in both
// flows, and what reaches the backend and the message line.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/account/device_limit/device_limit_dialog.h"
#include "app/account/policy/client_version_policy_service.h"
#include "app/account/recovery/recovery_word_list.h"
#include "app/account/sign_in/sign_in_page.h"
#include "app/account/sign_in/sign_in_page_state.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/shell/frame/gate/post_auth_handoff.h"
#include "app/shell/frame/gate/sign_in_page_factory.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/ui/snack_bar.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/support/paint_counter.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;
using usermanager::AuthenticateRequest;
using usermanager::AuthenticateResponse;

// The generic failure text. The tests compare whole messages, so this must match the English
// string exactly. A refusal by the backend shows it alone, while a refusal by the page itself
// shows a specific message first and this one after it.
constexpr const char* kFailed = "Could not complete the action. Try again.";
constexpr const char* kCodeSent = "Code sent to email";
// Twelve lowercase words joined by single blanks. It serves both as text to paste and as the exact
// normalised form expected in the request, so a change of spacing or case here would break the
// comparison.
const std::string kTwelve = "abandon ability able about above absent absorb abstract absurd abuse access accident";

class SignInPageTest : public testing::ApiFixture {
protected:
    // The order follows the dependencies: the backend handlers are in place before a gate can call
    // them, the settings come before the appearance controller that refers to them, and the client
    // connection service comes before the store. The gate comes last because it takes pointers and
    // references to the rest.
    void SetUp() override {
        ApiFixture::SetUp();
        // The default answer refuses every sign-in, which leaves the store unauthenticated and the
        // page in place. That lets submit() wait for a known end state and lets a test inspect the
        // fields afterwards. Tests that need another outcome queue a reply or install other
        // handlers.
        backend.on<AuthenticateRequest, AuthenticateResponse>(kUserManager, "Authenticate", [](const auto&, const auto&) {
            AuthenticateResponse refusal;
            refusal.set_success(false);
            refusal.set_error_code("invalid_credentials");
            return refusal;
        });
        // The handler reads `mailing` when a request arrives, not when it is registered, so a test
        // can switch from success to refusal halfway through without installing another handler.
        backend.on<usermanager::RequestEmailCodeRequest, usermanager::RequestEmailCodeResponse>(
            kUserManager, "RequestEmailCode", [this](const auto&, const auto&) {
                usermanager::RequestEmailCodeResponse answer;
                answer.set_success(mailing);
                if (!mailing) answer.set_error_code("email_send_failed");
                return answer;
            });
        settings = std::make_unique<SettingsStore>(preferences);
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en-US"}; });
        xray = std::make_unique<XrayConnectionService>(*client);
        // The hook is a way to make the store throw in the middle of a submission. It looks at
        // `failReading` on each call, so the flag can be set after the store has been built.
        AccountStoreHooks hooks;
        hooks.resetPayments = [this] {
            if (failReading) throw FormatError("unreadable input");
        };
        store = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), hooks});
        // The size matters to the tests: the number of columns in the recovery word grid follows
        // from the width, and one test expects 3 for sign-in and 2 for registration at this size.
        window.resize(530, 810);
        // The language is provided before the gate is built, so that the page finds English texts
        // from the start. Nearly all expected strings in the tests are English.
        AppLocalizations::provide(&window, AppLanguage::en);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        openGate();
    }

    // The gate goes first because it and its page were given the raw policy pointer. Resetting the
    // policy earlier would leave them pointing at a destroyed object while they are still alive.
    // The base fixture is torn down last.
    void TearDown() override {
        delete gate.data();
        policy.reset();
        ApiFixture::TearDown();
    }

    // May be called again within a test to start over with a fresh page, as the table tests do for
    // each case. It also clears the recorded calls, so sentSignIns() and codeRequests() count from
    // the latest opening. The store, settings and scheduler are kept, so virtual time runs on.
    void openGate() {
        delete gate.data();
        backend.server().clearCalls();
        const auto buildPage = [this](SignInScreen& host) {
            // Counting bytes: each new phrase is another, and a test can tell them apart.
            auto next = std::make_shared<unsigned>(0);
            return buildSignInPage(host, {*store, *appearance, policy.get(), scheduler, scheduler->clock(), {},
                                          [next](std::span<std::uint8_t> bytes) {
                                              // The bytes run 37, 74, 111 and so on, modulo 256:
                                              // the seventh is 7 * 37 = 259, stored as 3. The
                                              // counter lives in a shared pointer, so it continues
                                              // from one phrase to the next on the same page and
                                              // survives the return of buildPage. A newly built
                                              // page starts again from zero.
                                              for (auto& b : bytes) b = static_cast<std::uint8_t>(++*next * 37);
                                          }});
        };
        // The window is the parent and so owns the gate; deleting the gate directly is also fine,
        // since Qt then removes it from its parent. The policy pointer is taken here, which is why
        // a test that wants a policy must create it and then open the gate again.
        gate = new SignInScreen({*store, policy.get(), scheduler, {}, buildPage, {}}, &window);
        window.layout()->addWidget(gate);
        window.show();
        // The scheduler is virtual but the backend answers over a real connection, so this waits
        // in real time for the status. The store outlives the gate, so on a second opening the
        // status may already hold and the wait then ends at once.
        ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
        drainEvents();
        // The page pointer is plain and belongs to the current gate, so it has to be fetched again
        // whenever the gate builds another page: here, and after a sign-out.
        page = qobject_cast<SignInPage*>(gate->signInPage());
        ASSERT_TRUE(page);
        ASSERT_EQ(gate->currentPage(), page);
    }

    SignInPageState& state() { return page->state(); }

    template <class W = QWidget>
    W* find(const char* name) {
        // Searches all descendants of the current page by object name. A missing widget is
        // recorded as a failure without stopping the test, so callers that go on to use the result
        // check for null. Where absence is the expected outcome, the tests call findChild directly
        // instead, as this helper would fail them.
        auto* widget = page->findChild<W*>(name);
        if (!widget) ADD_FAILURE() << "no " << name;
        return widget;
    }
    void click(const char* name) {
        // Pending events are handled before the lookup, so that a form rebuilt by the previous
        // step is in place and laid out. The click position is computed from the widget's size,
        // which would be stale otherwise.
        drainEvents();
        auto* widget = find<QAbstractButton>(name);
        if (!widget) return;
        // Qt ignores clicks on a disabled button. Checking here reports the cause instead of a
        // later timeout or a missing request.
        EXPECT_TRUE(widget->isEnabled()) << name << " is disabled";
        // A check box answers on its box and text, at its start.
        const int x = qobject_cast<QCheckBox*>(widget) ? 8 : widget->width() / 2;
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(x, widget->height() / 2));
    }
    // Replaces the field's content through real key events, so that whatever the field does with
    // typed input also runs here. The selected old text is overwritten by the first key.
    void type(const char* name, const QString& text) {
        drainEvents();
        auto* field = find<QLineEdit>(name);
        if (!field) return;
        field->setFocus();
        field->selectAll();
        // Empty text produces no key events at all, so the selection would survive. Backspace
        // deletes it and leaves the field empty.
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        else QTest::keyClicks(field, text);
    }
    // Pastes `text` into a field as a user does (the keyboard's paste).
    void paste(const char* name, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        auto* field = find<QLineEdit>(name);
        if (!field) return;
        field->setFocus();
        field->selectAll();
        QTest::keySequence(field, QKeySequence::Paste);
        drainEvents();
    }
    // Clicks submit and waits until the page is back with nothing running.
    void submit() {
        // Suits submissions that end without signing in. After a successful one the status stays
        // authorized and this wait would run out, so the tests that sign in click the button
        // themselves. The wait can't end too early, because the page is already busy when the
        // click returns.
        click("auth_submit_button");
        ASSERT_TRUE(spinUntil([&] { return !state().busy() && store->status().value() == AuthGateStatus::unauthenticated; }));
        drainEvents();
    }
    void requestCode(const char* button) {
        click(button);
        ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
        drainEvents();
    }

    // Every message of the gate's line from now on, in order; each stays 4 s.
    std::vector<std::string> messages() {
        std::vector<std::string> shown;
        drainEvents();
        // Reads the bar on show, then moves virtual time on by one message duration so that the
        // next can take its place. This has a side effect on the tests: each message read costs 4
        // s, which the cooldown tests include in their sums. The limit of ten keeps a bar that
        // fails to go away from looping for ever.
        for (int i = 0; i < 10; ++i) {
            SnackBar* bar = SnackBar::current(gate);
            if (!bar) break;
            shown.push_back(bar->text().toStdString());
            scheduler->advance(SignInScreenState::kMessageDuration);
            drainEvents();
        }
        return shown;
    }

    std::vector<AuthenticateRequest> sentSignIns() const {
        std::vector<AuthenticateRequest> sent;
        for (const auto& call : backend.callsTo(kUserManager, "Authenticate"))
            sent.push_back(call.requestAs<AuthenticateRequest>());
        return sent;
    }
    // Counts the requests that arrived, whatever the answer was, so a refused one counts too.
    std::size_t codeRequests() const { return backend.callsTo(kUserManager, "RequestEmailCode").size(); }

    QString codeButtonText(const char* name = "auth_email_code_button") {
        // The label changes when the scheduler advances, so pending events are handled before it
        // is read.
        drainEvents();
        auto* b = find<QPushButton>(name);
        return b ? b->text() : QString();
    }

    // Declared first among these members and so destroyed last: the store, gate and page all use
    // this scheduler or its clock.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    // A test assigns it and then calls openGate(), since the gate built in SetUp() was handed a
    // null pointer.
    std::unique_ptr<ClientVersionPolicyService> policy;  // none: every feature allowed
    bool mailing = true;
    bool failReading = false;
    // Declared after the store and the controllers, so it is destroyed before them, together with
    // any widgets it still owns that refer to them.
    QWidget window;
    // Turns null when the gate is destroyed by anyone, so the deletes in openGate() and TearDown()
    // can run without a check.
    QPointer<SignInScreen> gate;
    SignInPage* page = nullptr;
};

// Table of submissions, one fresh gate per case. The default refusal brings the form back after
// each, so one case can check the request, the message and the fields left on the page.
TEST_F(SignInPageTest, EachMethodSendsItsRequestFromWhatWasTyped) {
    struct Case {
        const char* name;
        AuthFlow flow;
        AuthMethod method;
        std::vector<std::pair<const char*, QString>> typed;
        // Checks the request the backend received.
        std::function<void(const AuthenticateRequest&)> check;
    };
    const std::vector<Case> cases = {
        {"e-mail code: both fields trimmed", AuthFlow::login, AuthMethod::emailOtp,
         {{"auth_email_field", "  mira@zelvo.test "}, {"auth_email_code_field", " 123456  "}},
         [](const AuthenticateRequest& r) {
             EXPECT_EQ(r.method(), usermanager::AUTH_METHOD_EMAIL_CODE);
             EXPECT_EQ(r.email(), "mira@zelvo.test");
             EXPECT_EQ(r.code(), "123456");
             // The message distinguishes a field that is absent from one that is present but
             // empty. These checks show that nothing belonging to the other methods is sent along.
             EXPECT_FALSE(r.has_login() || r.has_password() || r.has_seed_phrase());
         }},
        {"e-mail code: empty fields still sent", AuthFlow::login, AuthMethod::emailOtp,
         {{"auth_email_field", ""}, {"auth_email_code_field", "  "}},
         [](const AuthenticateRequest& r) {
             // Presence and emptiness are checked separately: the page leaves the judgement of an
             // empty e-mail or code to the backend and sends both as empty strings. A blank code
             // of two spaces is reduced to an empty one.
             EXPECT_TRUE(r.has_email() && r.email().empty());
             EXPECT_TRUE(r.has_code() && r.code().empty());
         }},
        {"e-mail code registration: the same request", AuthFlow::registration, AuthMethod::emailOtp,
         {{"auth_email_field", "mira@zelvo.test"}, {"auth_email_code_field", "654321"}},
         [](const AuthenticateRequest& r) {
             EXPECT_EQ(r.method(), usermanager::AUTH_METHOD_EMAIL_CODE);
             EXPECT_EQ(r.email(), "mira@zelvo.test");
             EXPECT_EQ(r.code(), "654321");
         }},
        {"login trimmed, password as typed", AuthFlow::login, AuthMethod::loginPassword,
         {{"auth_login_field", "  mira "}, {"auth_password_field", " pa ss "}},
         [](const AuthenticateRequest& r) {
             EXPECT_EQ(r.method(), usermanager::AUTH_METHOD_LOGIN_PASSWORD);
             EXPECT_EQ(r.login(), "mira");
             // Blanks can be part of a password, so it must arrive exactly as typed, while the
             // login beside it is trimmed from "  mira " to "mira".
             EXPECT_EQ(r.password(), " pa ss ");
             EXPECT_FALSE(r.has_email() || r.has_code());
         }},
        {"registration without e-mail: neither e-mail nor code", AuthFlow::registration, AuthMethod::loginPassword,
         {{"auth_login_field", " new-user "}, {"auth_password_field", "secret 1"},
          {"auth_password_confirmation_field", "secret 1"}, {"auth_register_email_field", "   "}},
         [](const AuthenticateRequest& r) {
             EXPECT_EQ(r.method(), usermanager::AUTH_METHOD_LOGIN_PASSWORD);
             EXPECT_EQ(r.login(), "new-user");
             EXPECT_EQ(r.password(), "secret 1");
             // The three blanks typed as the e-mail are trimmed to nothing, which counts as no
             // e-mail here. The fields must then be absent, in contrast to the e-mail code method,
             // where they are sent empty.
             EXPECT_FALSE(r.has_email());
             EXPECT_FALSE(r.has_code());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openGate();
        // A new page starts in the login flow with the e-mail code method, so the flow needs a
        // click for registration alone. The method's tab is clicked in each case, even where it is
        // already selected.
        if (c.flow == AuthFlow::registration) click("auth_flow_register");
        // The object names of the tabs are built from the method's name, giving for example
        // "auth_method_loginPassword". Renaming a method therefore changes which widget is looked
        // for.
        click((std::string("auth_method_") + authMethodName(c.method)).c_str());
        for (const auto& [field, text] : c.typed) type(field, text);
        submit();
        const auto sent = sentSignIns();
        ASSERT_EQ(sent.size(), 1u);
        c.check(sent[0]);
        // Device fields come from the client, not the page.
        EXPECT_EQ(sent[0].client_device_name(), "Mac");
        EXPECT_EQ(messages(), std::vector<std::string>{kFailed}) << "a refusal shows the page's own text";
        // The fields come back as they were; a code field holds the code without blanks.
        for (const auto& [field, text] : c.typed) {
            // Trimming happens when the request is made and not in the field: "  mira " is still
            // shown with its blanks. The code fields differ, so " 123456  " is expected back as
            // "123456".
            QString shown = text;
            if (QString(field).contains("code")) shown.removeIf([](QChar ch) { return ch.isSpace(); });
            if (auto* edit = find<QLineEdit>(field)) EXPECT_EQ(edit->text(), shown) << field;
        }
    }
}

// The mascot's slow idle sway is drawn about 15 times a second, not with every frame of the toolkit,
// on the page's scheduler: where time stands still (this test's virtual clock, the gallery) so does it.
TEST_F(SignInPageTest, TheMascotIsPaced) {
    QWidget* mascot = find<QWidget>("signInMascot");
    ASSERT_TRUE(mascot && mascot->isVisible());
    testing::PaintCounter counter;
    mascot->installEventFilter(&counter);
    // Real time passes here and virtual time does not, so any paint counted would come from an
    // animation that runs on the toolkit's own timer.
    testing::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(counter.paints, 0) << "the mascot moved while its clock stood still";
    scheduler->advance(std::chrono::milliseconds(1000));
    testing::drainEvents();
    mascot->removeEventFilter(&counter);
    // One virtual second at about 15 steps should give 15 paints. The margin of one either way
    // allows for where the first step falls within the second.
    EXPECT_GE(counter.paints, 14);
    EXPECT_LE(counter.paints, 16);
}

// A code copied from a mail may arrive split over lines or groups: the field keeps the digits only,
// and those are sent.
TEST_F(SignInPageTest, ACodePastedWithBreaksInsideKeepsOnlyItsDigits) {
    type("auth_email_field", "mira@zelvo.test");
    paste("auth_email_code_field", "996\n659");
    EXPECT_EQ(find<QLineEdit>("auth_email_code_field")->text(), QString("996659"));
    // The second paste replaces the first because paste() selects the whole field beforehand.
    // Blanks and a tab between the groups are dropped just like the line break.
    paste("auth_email_code_field", " 99 66\t59 ");
    EXPECT_EQ(find<QLineEdit>("auth_email_code_field")->text(), QString("996659"));
    submit();
    ASSERT_EQ(sentSignIns().size(), 1u);
    EXPECT_EQ(sentSignIns()[0].code(), "996659");
}

TEST_F(SignInPageTest, RecoveryPhraseSignInAndRegistrationSendTheNormalisedPhrase) {
    // Sign-in: the whole phrase pasted into the first word field spreads over the twelve.
    click("auth_method_seedPhrase");
    // The text mixes item numbers, dots, commas, capitals, double blanks and a line break. All of
    // it has to vanish on the way to the request, which must equal kTwelve.
    paste("seed_word_1", "1. Abandon  2. ABILITY\n3. able 4. about, above absent absorb abstract absurd abuse access accident");
    for (int i = 1; i <= 12; ++i) {
        auto* field = find<QLineEdit>(("seed_word_" + std::to_string(i)).c_str());
        ASSERT_TRUE(field);
        EXPECT_FALSE(field->isReadOnly());
    }
    EXPECT_EQ(find<QLineEdit>("seed_word_12")->text(), "accident");
    submit();
    ASSERT_EQ(sentSignIns().size(), 1u);
    EXPECT_EQ(sentSignIns()[0].method(), usermanager::AUTH_METHOD_SEED_PHRASE);
    EXPECT_EQ(sentSignIns()[0].seed_phrase(), kTwelve);
    EXPECT_EQ(messages(), std::vector<std::string>{kFailed});

    // Registration: the generated phrase, once the user ticked that it is saved.
    click("auth_flow_register");
    // Read before the box is ticked and the form submitted, so the comparison below also shows
    // that neither step swaps the phrase for another.
    const std::string generated = state().readRecoveryPhrase().toStdString();
    EXPECT_TRUE(find<QLineEdit>("seed_word_1")->isReadOnly());
    click("seed_saved_checkbox");
    EXPECT_TRUE(state().savedPhraseConfirmed());
    submit();
    // The gate was not reopened, so the sign-in sent above is still counted and the registration
    // is the second request.
    ASSERT_EQ(sentSignIns().size(), 2u) << ::testing::PrintToString(messages());
    EXPECT_EQ(sentSignIns()[1].seed_phrase(), generated);
    EXPECT_EQ(messages(), std::vector<std::string>{kFailed});
}

// These cases are refused before anything is sent. The order of the two messages is checked as
// well: first the specific reason, then the generic failure.
TEST_F(SignInPageTest, RefusalsOfThePageItselfAreFollowedByTheGenericFailure) {
    struct Case {
        const char* name;
        std::function<void()> fill;
        std::string specific;
    };
    const std::vector<Case> cases = {
        {"passwords that differ by a trailing space",
         [this] {
             click("auth_flow_register");
             click("auth_method_loginPassword");
             type("auth_login_field", "mira");
             type("auth_password_field", "secret");
             // Neither password is trimmed before they are compared, so "secret" and "secret "
             // count as different.
             type("auth_password_confirmation_field", "secret ");
         },
         "Passwords do not match"},
        {"a phrase of eleven words",
         [this] {
             click("auth_method_seedPhrase");
             // Each word is in the list, so the number of words is the one thing wrong with this
             // phrase.
             paste("seed_word_1", "abandon ability able about above absent absorb abstract absurd abuse access");
         },
         "The recovery phrase must contain 12 words from the Zelvo list"},
        {"twelve letters-only words, one beyond the list",
         [this] {
             click("auth_method_seedPhrase");
             // The count is right and the words are made of letters only, so this gets past a
             // check of number and form and is refused because "zoo" is not in the list.
             paste("seed_word_1", "abandon ability able about above absent absorb abstract absurd abuse access zoo");
         },
         "The recovery phrase must contain 12 words from the Zelvo list"},
        {"a new phrase not confirmed as saved",
         [this] {
             click("auth_flow_register");
             click("auth_method_seedPhrase");
         },
         "Confirm that you saved the recovery phrase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a page in the login flow with empty fields, since the fill steps click
        // and type only what differs from that.
        openGate();
        c.fill();
        submit();
        EXPECT_TRUE(sentSignIns().empty()) << "nothing is sent";
        EXPECT_EQ(messages(), (std::vector<std::string>{c.specific, kFailed}));
        EXPECT_TRUE(find<QPushButton>("auth_submit_button")->isEnabled());
    }
}

TEST_F(SignInPageTest, AFormatErrorInsideTheSubmitCountsAsAFailure) {
    // The store's hook throws once the submission reaches it, before a request is sent. The page
    // is expected to treat this like any failure: one generic message, and no specific one before
    // it, as there is no refusal of its own to explain.
    failReading = true;
    type("auth_email_field", "mira@zelvo.test");
    type("auth_email_code_field", "123456");
    submit();
    EXPECT_TRUE(sentSignIns().empty());
    EXPECT_EQ(messages(), std::vector<std::string>{kFailed});
    EXPECT_TRUE(find<QPushButton>("auth_submit_button")->isEnabled()) << "busy is released";
}

TEST_F(SignInPageTest, CodeButtonCountsTheCooldownDownInVirtualTime) {
    EXPECT_EQ(codeButtonText(), "Get code");
    type("auth_email_field", "  mira@zelvo.test ");
    requestCode("auth_email_code_button");
    ASSERT_EQ(codeRequests(), 1u);
    EXPECT_EQ(backend.callsTo(kUserManager, "RequestEmailCode")[0]
                  .requestAs<usermanager::RequestEmailCodeRequest>()
                  .email(),
              "mira@zelvo.test");
    // The cooldown is 120 s. Reading the message below takes 4 s, leaving 116 s or 1:56. Another
    // 55 s leaves 61 s or 1:01, then 60 s leaves 0:01, and the last second brings the button back.
    EXPECT_EQ(codeButtonText(), "Retry in 2:00");
    EXPECT_FALSE(find<QPushButton>("auth_email_code_button")->isEnabled());
    EXPECT_EQ(messages(), std::vector<std::string>{kCodeSent});  // 4 s pass while it shows
    EXPECT_EQ(codeButtonText(), "Retry in 1:56");
    scheduler->advance(55s);
    EXPECT_EQ(codeButtonText(), "Retry in 1:01");
    scheduler->advance(60s);
    EXPECT_EQ(codeButtonText(), "Retry in 0:01");
    scheduler->advance(1s);
    EXPECT_EQ(codeButtonText(), "Send code again");
    EXPECT_TRUE(find<QPushButton>("auth_email_code_button")->isEnabled());

    // A refused request starts no cooldown and says so.
    mailing = false;
    requestCode("auth_email_code_button");
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not send the code. Try again."});
    EXPECT_EQ(codeButtonText(), "Send code again");

    // An empty e-mail sends nothing and says nothing.
    type("auth_email_field", "  ");
    // Two blanks trim to an empty address. The button can still be pressed in this form, as
    // click() checks, so it is the handler that drops the request. The count stays at 2: the
    // successful request and the refused one.
    requestCode("auth_email_code_button");
    EXPECT_EQ(codeRequests(), 2u);
    EXPECT_TRUE(messages().empty());
}

// The wall clock jumps five minutes on (set by hand, or a sleep): the cooldown runs on its own time.
TEST_F(SignInPageTest, TheCooldownIgnoresAWallClockJump) {
    type("auth_email_field", "mira@zelvo.test");
    requestCode("auth_email_code_button");
    scheduler->advance(4s);
    EXPECT_EQ(codeButtonText(), "Retry in 1:56");
    // Five minutes is longer than the whole 120 s cooldown, so a countdown based on the wall clock
    // would be over now. Instead 116 s are left before the jump and 115 s after one more second.
    scheduler->clock()->sleepMachine(5min);
    scheduler->advance(1s);
    EXPECT_EQ(codeButtonText(), "Retry in 1:55");
    EXPECT_FALSE(find<QPushButton>("auth_email_code_button")->isEnabled());
}

// The page is busy from the press on, also while the policy is fetched before the request: a double
// click sends one e-mail.
TEST_F(SignInPageTest, ADoubleClickOnGetCodeSendsOneCode) {
    policy = std::make_unique<ClientVersionPolicyService>(*client, *appearance, scheduler->clock());
    openGate();
    type("auth_email_field", "mira@zelvo.test");
    auto* button = find<QPushButton>("auth_email_code_button");
    ASSERT_TRUE(button && button->isEnabled());
    // The gate's own policy fetch ended first: a check would otherwise join it and ask nothing more.
    runTask(policy->refresh());
    // Taken after the refresh has ended, so that a higher count later can only come from the fetch
    // made for the code request.
    const std::size_t policyFetches = backend.callsTo(kUserManager, "GetClientVersionPolicy").size();
    // The double click and one more click follow each other without waiting for the page to
    // finish, so the later presses meet a page that is already busy.
    QTest::mouseDClick(button, Qt::LeftButton, {}, button->rect().center());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Waiting for idle alone would not show that a request was made, so the wait also asks for at
    // least one to have arrived.
    ASSERT_TRUE(spinUntil([&] { return !state().busy() && codeRequests() >= 1; }));
    drainEvents();
    EXPECT_GT(backend.callsTo(kUserManager, "GetClientVersionPolicy").size(), policyFetches) << "the policy was asked";
    EXPECT_EQ(codeRequests(), 1u);
}

TEST_F(SignInPageTest, RegistrationWithAnEmailFirstSendsOnlyTheCodeThenRegistersWithIt) {
    click("auth_flow_register");
    click("auth_method_loginPassword");
    type("auth_login_field", "mira");
    type("auth_password_field", "secret 1");
    type("auth_password_confirmation_field", "secret 1");
    EXPECT_FALSE(find<QPushButton>("auth_register_email_code_button")->isEnabled()) << "no e-mail yet";
    // The code field is not part of the form until a code has been sent; findChild is used
    // directly because null is the right answer here.
    EXPECT_FALSE(page->findChild<QLineEdit*>("auth_register_code_field"));
    type("auth_register_email_field", " mira@zelvo.test ");
    EXPECT_TRUE(find<QPushButton>("auth_register_email_code_button")->isEnabled());

    // The first submission has an e-mail but no code yet, so it requests one instead of
    // registering. The second, with the code filled in, sends the registration using the login,
    // password and e-mail still in the fields.
    submit();
    EXPECT_EQ(codeRequests(), 1u);
    EXPECT_TRUE(sentSignIns().empty());
    // Only the news of the code: the submission did not fail, it waits for the code.
    EXPECT_EQ(messages(), std::vector<std::string>{kCodeSent});
    type("auth_register_code_field", " 777111 ");
    submit();
    ASSERT_EQ(sentSignIns().size(), 1u);
    const AuthenticateRequest sent = sentSignIns()[0];
    EXPECT_EQ(sent.method(), usermanager::AUTH_METHOD_LOGIN_PASSWORD);
    EXPECT_EQ(sent.email(), "mira@zelvo.test");
    // The code is sent without the blanks typed around it, as in the e-mail code method.
    EXPECT_EQ(sent.code(), "777111");
    EXPECT_EQ(sent.login(), "mira");
    EXPECT_EQ(messages(), std::vector<std::string>{kFailed});
}

TEST_F(SignInPageTest, ACodeRequestDuringTheCooldownShowsTheTimeLeftAndSendsNothing) {
    type("auth_email_field", "mira@zelvo.test");
    requestCode("auth_email_code_button");
    EXPECT_EQ(messages(), std::vector<std::string>{kCodeSent});
    click("auth_flow_register");
    click("auth_method_loginPassword");
    type("auth_login_field", "mira");
    type("auth_password_field", "secret 1");
    type("auth_password_confirmation_field", "secret 1");
    // A different address is used on purpose: the cooldown belongs to the page and not to an
    // address, so it also holds back this request.
    type("auth_register_email_field", "other@zelvo.test");
    EXPECT_FALSE(find<QPushButton>("auth_register_email_code_button")->isEnabled()) << "one cooldown for both";
    scheduler->advance(26s);  // 30 s after the first request
    // Submitting an e-mail without a code asks for a code even though the code button is disabled,
    // so this path has to respect the cooldown too. Of 120 s, 4 s went on reading the first
    // message and 26 s here, which leaves 90 s or 1:30.
    submit();
    EXPECT_EQ(codeRequests(), 1u);
    EXPECT_TRUE(sentSignIns().empty());
    EXPECT_EQ(messages(), std::vector<std::string>{"Resend will be available in 1:30"});
}

TEST_F(SignInPageTest, SwitchingFlowAndMethodReplacesOrClearsThePhraseAndResetsTheFlags) {
    click("auth_flow_register");
    click("auth_method_seedPhrase");
    const QString first = state().readRecoveryPhrase();
    EXPECT_EQ(first.split(' ').size(), 12);
    // The numbered form under the grid: six lines of two words.
    auto* numbered = find<QLabel>("phraseNumbered");
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->text().split('\n').size(), 6);
    // Checks the exact layout of the first line: number, dot, blank, word, then two blanks before
    // the next number.
    EXPECT_TRUE(numbered->text().startsWith("1. " + first.section(' ', 0, 0) + "  2. "));
    click("seed_saved_checkbox");
    EXPECT_TRUE(state().savedPhraseConfirmed());
    // A tap on the selected tab makes another phrase and unticks the box.
    click("auth_method_seedPhrase");
    // The new phrase is sure to differ because the byte source given to the page keeps counting
    // instead of starting over.
    EXPECT_NE(state().readRecoveryPhrase(), first);
    EXPECT_FALSE(find<QCheckBox>("seed_saved_checkbox")->isChecked());
    click("seed_new_phrase_button");
    EXPECT_EQ(state().readRecoveryPhrase().split(' ').size(), 12);

    click("auth_flow_login");
    // Going back to sign-in must empty the grid, so that a generated phrase is not left standing
    // as if the user had entered it.
    for (int i = 1; i <= 12; ++i) EXPECT_TRUE(find<QLineEdit>(("seed_word_" + std::to_string(i)).c_str())->text().isEmpty());
    EXPECT_TRUE(state().readRecoveryPhrase().isEmpty());

    // The fixed window: 3 columns for the sign-in grid, 2 for the registration panel's.
    drainEvents();
    auto* grid = page->form()->findChild<RecoveryWordGrid*>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns(), 3) << grid->width();
    click("auth_flow_register");
    drainEvents();
    // The grid is looked up again because the form changes with the flow, and the earlier pointer
    // may no longer be valid.
    grid = page->form()->findChild<RecoveryWordGrid*>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns(), 2) << grid->width();
}

TEST_F(SignInPageTest, WordFieldsSpreadAPastedPhraseFromWhereItLands) {
    click("auth_method_seedPhrase");
    struct Case {
        const char* name;
        int field;
        QString text;
        std::vector<std::pair<int, QString>> expected;  // field number -> its text afterwards
    };
    // A paste fills from its field up to field 12, so field 5 has room for 12 - 5 + 1 = 8 words
    // and the eighth, "abstract", lands in 12. Words beyond field 12 are dropped. A single word is
    // not spread, so its trailing blanks stay in the field.
    const std::vector<Case> cases = {
        {"a phrase into field 5 fills 5 to 12 with its first eight words", 5, QString::fromStdString(kTwelve),
         {{4, ""}, {5, "abandon"}, {12, "abstract"}}},
        {"two words into field 12: the second has no field", 12, "zebra zone", {{12, "zebra"}}},
        {"a word with trailing blanks stays as typed", 3, "able   ", {{3, "able   "}, {4, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One page serves all cases here, so the words are emptied first and text left by the
        // previous case can't satisfy an expectation.
        state().fillRecoveryWords({});
        paste(("seed_word_" + std::to_string(c.field)).c_str(), c.text);
        for (const auto& [field, text] : c.expected)
            EXPECT_EQ(find<QLineEdit>(("seed_word_" + std::to_string(field)).c_str())->text(), text) << field;
    }
}

TEST_F(SignInPageTest, CopyPutsTheNumberedPhraseOnTheClipboardAndPasteBringsItBack) {
    click("auth_flow_register");
    click("auth_method_seedPhrase");
    const QString phrase = state().readRecoveryPhrase();
    // A known text is placed first, so that the checks below can only pass if the button really
    // wrote to the clipboard.
    QGuiApplication::clipboard()->setText("before");
    click("seed_clipboard_copy_button");
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.split('\n').size(), 6);
    EXPECT_TRUE(copied.startsWith("1. "));
    EXPECT_EQ(messages(), std::vector<std::string>{"Recovery phrase copied"});

    click("auth_flow_login");
    // Changing to sign-in has cleared the phrase, so what appears now comes from the clipboard.
    // Its numbers and line breaks are removed again, which makes the copied form and the paste a
    // round trip.
    click("seed_clipboard_paste_button");
    EXPECT_EQ(state().readRecoveryPhrase(), phrase);
    // The sections are counted from zero, so 11 is the twelfth word.
    EXPECT_EQ(find<QLineEdit>("seed_word_12")->text(), phrase.section(' ', 11, 11));
    EXPECT_TRUE(messages().empty()) << "paste says nothing";

    // A blank clipboard changes nothing.
    QGuiApplication::clipboard()->setText("  \n ");
    click("seed_clipboard_paste_button");
    EXPECT_EQ(state().readRecoveryPhrase(), phrase);
}

TEST_F(SignInPageTest, CopyWithoutAPhraseCopiesNothingAndSaysNothing) {
    click("auth_method_seedPhrase");
    ASSERT_TRUE(state().readRecoveryPhrase().isEmpty());
    QGuiApplication::clipboard()->setText("before");
    // Called on the state directly, without going through a button, to check that the method
    // itself copes with an empty phrase.
    state().copyRecoveryPhrase();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(messages().empty());
}

TEST_F(SignInPageTest, WhileBusyOnlyTheTabsAndFieldsAnswer) {
    // The code request hangs on the server for a while: the page is busy meanwhile.
    usermanager::RequestEmailCodeResponse sent;
    sent.set_success(true);
    // The queued reply is used for the next request in place of the standing handler. Its delay of
    // 600 ms is real time, which leaves room to look at the page while the request is still open.
    backend.enqueue<usermanager::RequestEmailCodeResponse>(
        kUserManager, "RequestEmailCode", testing::FakeReply<usermanager::RequestEmailCodeResponse>(sent).withDelay(600ms));
    type("auth_email_field", "mira@zelvo.test");
    click("auth_email_code_button");
    ASSERT_TRUE(spinUntil([&] { return state().busy(); }));
    drainEvents();
    EXPECT_FALSE(find<QPushButton>("auth_submit_button")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("auth_email_code_button")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("auth_flow_register")->isEnabled());
    // The method can be changed while a request is running. The form that then appears must take
    // on the busy state too: its paste button is disabled, yet its word fields can be edited.
    click("auth_method_seedPhrase");
    EXPECT_EQ(state().method(), AuthMethod::seedPhrase);
    EXPECT_FALSE(find<QPushButton>("seed_clipboard_paste_button")->isEnabled());
    EXPECT_TRUE(find<QLineEdit>("seed_word_1")->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
    drainEvents();
    EXPECT_TRUE(find<QPushButton>("seed_clipboard_paste_button")->isEnabled());
}

TEST_F(SignInPageTest, LanguageMenuSwitchesTheWholePageAndKeepsTheFields) {
    type("auth_email_field", "mira@zelvo.test");
    auto* pill = find<QToolButton>("auth_language_selector");
    ASSERT_TRUE(pill);
    // The first two characters are compared because the button's text may hold more than the
    // language code.
    EXPECT_EQ(pill->text().left(2), "EN");
    QMenu* menu = pill->menu();
    ASSERT_TRUE(menu);
    // The first entry follows the system and the other four are languages, so the indexes used
    // below depend on this order.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[0]->text(), "System");
    EXPECT_TRUE(menu->actions()[0]->isChecked()) << "following the system";

    menu->actions()[4]->trigger();  // العربية
    ASSERT_TRUE(spinUntil([&] { return appearance->locale().value() == AppLanguage::ar; }));
    // The frame provides the language; here the window stands in for it.
    AppLocalizations::provide(&window, AppLanguage::ar);
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers to one object and does not pass the event on to its children, so each
    // widget is sent the change by hand.
    for (QWidget* w : window.findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
    EXPECT_EQ(pill->text().left(2), "AR");
    EXPECT_TRUE(pill->menu()->actions()[4]->isChecked());
    EXPECT_EQ(find<QPushButton>("auth_submit_button")->text(), QString::fromUtf8("تسجيل الدخول"));
    EXPECT_EQ(find<QLineEdit>("auth_email_field")->text(), "mira@zelvo.test");

    pill->menu()->actions()[0]->trigger();
    // An empty value stands for following the system, so the choice is dropped and not replaced by
    // a concrete language.
    ASSERT_TRUE(spinUntil([&] { return !appearance->locale().value().has_value(); }));
    EXPECT_FALSE(preferences->getString("locale").has_value()) << "the stored choice is removed";
    EXPECT_EQ(pill->text().left(2), "AR") << "the language the page is shown in";
    EXPECT_TRUE(pill->menu()->actions()[0]->isChecked());
}

TEST_F(SignInPageTest, ANewcomerSignsInToTheDemoBackendWithTheMailedCodeOrTheDemoLogin) {
    std::map<std::string, std::string> mailed;
    // The callback is run by the backend while it handles a request, which can be on another
    // thread than the test. The lock covers both the writing here and the reading below.
    std::mutex mailedMutex;
    testing::installDemoBackendData(backend, [&](const std::string& email, const std::string& code) {
        std::lock_guard lock(mailedMutex);
        mailed[email] = code;
    });
    type("auth_email_field", "newcomer@zelvo.test");
    requestCode("auth_email_code_button");
    EXPECT_EQ(messages(), std::vector<std::string>{kCodeSent});
    std::string code;
    {
        std::lock_guard lock(mailedMutex);
        // The request has been answered by now, so the code should be stored. If none was mailed
        // to this address, at() throws and the test fails here instead of typing an empty code.
        code = mailed.at("newcomer@zelvo.test");
    }
    type("auth_email_code_field", QString::fromStdString(code));
    click("auth_submit_button");
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    // After a successful sign-in a handoff screen stands between the page and the shell for a
    // fixed virtual time. The shell is checked once that time has passed.
    scheduler->advance(PostAuthHandoffScreen::kDuration);
    ASSERT_TRUE(gate->appShell());
    EXPECT_EQ(gate->currentPage(), gate->appShell());
    EXPECT_EQ(store->authMethod(), "email_otp");

    // Signed out, the gate shows a sign-in page of its own: nothing of the previous account in it.
    const auto signOut = [&] {
        // A guarded pointer to the old page serves two purposes: telling the new page from the old
        // one, and noticing when the old one has been destroyed. `page` is reassigned inside the
        // wait so that the helpers work on the new page afterwards.
        QPointer<SignInPage> previous = page;
        runTask(store->logout());
        ASSERT_TRUE(spinUntil([&] {
            page = qobject_cast<SignInPage*>(gate->signInPage());
            return page && page != previous && gate->currentPage() == page;
        }));
        drainEvents();
        EXPECT_TRUE(spinUntil([&] { return previous.isNull(); })) << "the previous page went";
    };
    signOut();
    EXPECT_EQ(find<QLineEdit>("auth_email_field")->text(), QString());
    click("auth_method_loginPassword");
    type("auth_login_field", testing::kDemoLogin);
    type("auth_password_field", testing::kDemoPassword);
    click("auth_submit_button");
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::authorized; }));
    EXPECT_EQ(store->authMethod(), "login_password");
    scheduler->advance(PostAuthHandoffScreen::kDuration);

    signOut();
    click("auth_method_loginPassword");
    EXPECT_EQ(find<QLineEdit>("auth_login_field")->text(), QString());
    EXPECT_EQ(find<QLineEdit>("auth_password_field")->text(), QString());
    // The typed password is held in the page's state as well as in the widget, so both are checked
    // for leftovers.
    EXPECT_EQ(state().text(SignInPageState::Field::password), QString());
}

TEST_F(SignInPageTest, ARefusalAtTheDeviceLimitOpensTheDialogBeforeAnyFailureText) {
    AuthenticateResponse refusal;
    refusal.set_success(false);
    refusal.set_error_code("device_limit_exceeded");
    refusal.set_device_limit_ticket("ticket-1");
    auto* limit = refusal.mutable_device_limit_state();
    limit->set_effective_limit(1);
    auto* other = limit->add_devices();
    other->set_device_id("device-old");
    other->set_device_name("Old laptop");
    // This reply is used once, for the next sign-in. It carries a ticket and the list of devices,
    // which the dialog needs, in addition to the error code.
    backend.enqueue<AuthenticateResponse>(kUserManager, "Authenticate", refusal);
    type("auth_email_field", "mira@zelvo.test");
    type("auth_email_code_field", "123456");
    click("auth_submit_button");
    // Looked up afresh on each use because the dialog is gone after cancelling, and a stored
    // pointer would then be dangling.
    const auto dialog = [&] { return window.findChild<DeviceLimitDialogView*>(); };
    ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));
    EXPECT_TRUE(messages().empty()) << "no text while the dialog is open";
    // Cancelled: the resolution stays pending and the page's own failure follows.
    auto* cancel = dialog()->findChild<QPushButton*>("cancel");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(8, cancel->height() / 2));
    // The submission lasts as long as the dialog is open, so the page is still busy until
    // cancelling ends both.
    ASSERT_TRUE(spinUntil([&] { return !state().busy() && !dialog(); }));
    EXPECT_EQ(messages(), std::vector<std::string>{kFailed});
    EXPECT_TRUE(store->pendingDeviceLimit().value().has_value());
}

TEST_F(SignInPageTest, APolicyWithoutEmailCodesHidesItsTabAndRefusesEveryCodeRequest) {
    backend.on<usermanager::GetClientVersionPolicyRequest, usermanager::GetClientVersionPolicyResponse>(
        kUserManager, "GetClientVersionPolicy", [](const auto&, const auto&) {
            usermanager::GetClientVersionPolicyResponse answer;
            answer.set_success(true);
            answer.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
            answer.add_features_disabled("email_otp_auth_v1");
            return answer;
        });
    // The handler that disables the feature has to be registered before this policy service and
    // the new gate ask for it.
    policy = std::make_unique<ClientVersionPolicyService>(*client, *appearance, scheduler->clock());
    openGate();
    // The gate restores after the policy: wait for both.
    ASSERT_TRUE(spinUntil([&] { return policy->state().value().isFeatureDisabled("email_otp_auth_v1"); }));
    ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
    drainEvents();
    // The current method is gone: the first one left takes its place after the frame.
    EXPECT_FALSE(page->findChild<QPushButton*>("auth_method_emailOtp"));
    ASSERT_TRUE(spinUntil([&] { return state().method() == AuthMethod::loginPassword; }));

    click("auth_flow_register");
    click("auth_method_loginPassword");
    type("auth_login_field", "mira");
    type("auth_password_field", "secret 1");
    type("auth_password_confirmation_field", "secret 1");
    type("auth_register_email_field", "mira@zelvo.test");
    // The count is taken just before submitting, so a rise shows that the policy was asked again
    // and the answer from the opening was not simply reused.
    const std::size_t policyFetches = backend.callsTo(kUserManager, "GetClientVersionPolicy").size();
    submit();
    EXPECT_GT(backend.callsTo(kUserManager, "GetClientVersionPolicy").size(), policyFetches) << "a fresh policy first";
    EXPECT_EQ(codeRequests(), 0u);
    EXPECT_TRUE(sentSignIns().empty());
    // The policy's message stands alone here, unlike the page's own refusals, which are followed
    // by the generic failure.
    EXPECT_EQ(messages(), std::vector<std::string>{"This version is no longer supported. Update Zelvo VPN to continue."});

    // Without an e-mail the registration goes ahead.
    type("auth_register_email_field", "");
    // With the e-mail emptied no code is needed, so the disabled feature no longer concerns this
    // registration and the request goes out.
    submit();
    ASSERT_EQ(sentSignIns().size(), 1u);
    EXPECT_FALSE(sentSignIns()[0].has_email());
    // The password field shows its characters hidden.
    EXPECT_EQ(find<QLineEdit>("auth_password_field")->displayText(), QString(8, QChar(0x2022)));
}

}  // namespace
}  // namespace zelvo
