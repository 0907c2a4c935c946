// The settings screen end to end: the page on the root frame's navigator, real clicks, the diagnostics
// service, bug reports and support contacts against the fake backend over TLS, the stored preferences
// in a file of the test's own, and launch at login answered by the program's channel handler over a
// login item the test scripts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <future>
#include <mutex>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/frame/app_settings.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/support/bug_report/bug_report_dialog.h"
#include "app/support/bug_report/probe_service_diagnostics.h"
#include "app/support/contacts/support_contacts_panel.h"
#include "app/support/contacts/support_contacts_service.h"
#include "app/support/diagnostic_errors.h"
#include "app/support/settings/settings_screen.h"
#include "app/support/settings/settings_widgets.h"
#include "engine/async/outcome.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "engine/ui/snack_bar.h"
#include "macos/Runner/login/launch_at_startup_channel.h"
#include "testing/system_fakes/fake_login_item_service.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/app/support/diagnostics_fixture.h"

namespace zelvo {
namespace {

using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;

// A successful support answer with the given title and links. The description is the same in each
// answer, so tests tell answers apart by the title. Without contacts the answer has no links.
usermanager::GetSupportInfoResponse supportAnswer(const std::string& title,
                                                  std::vector<SupportContact> contacts = {}) {
    usermanager::GetSupportInfoResponse r;
    r.set_success(true);
    r.set_title(title);
    r.set_description("Write to us");
    for (const SupportContact& contact : contacts) {
        auto* link = r.add_links();
        link->set_kind(contact.kind);
        link->set_label(contact.label);
        link->set_value(contact.value);
        link->set_url(contact.url);
    }
    return r;
}

// Holds the backend's answer on the server's thread until the test opens it (or the test ends).
class ServerGate {
public:
    // A server thread still waiting in pass() is released even when a test stops early at a failed
    // assertion.
    ~ServerGate() { open(); }
    // May be called repeatedly: a test, TearDown() and the destructor can each do so. The flag is
    // needed because setting a promise's value a second time throws.
    void open() {
        std::lock_guard lock(mutex_);
        if (opened_) return;
        opened_ = true;
        promise_.set_value();
    }
    // Blocks until open() was called; after that it returns at once.
    void pass() const { future_.wait(); }

private:
    std::mutex mutex_;
    bool opened_ = false;
    std::promise<void> promise_;
    // Declared after `promise_`, which it is initialised from. The future can be taken from the
    // promise once, so it is shared here and kept.
    std::shared_future<void> future_ = promise_.get_future().share();
};

// Owns the services the page works with and hands them over through dependencies(). openSettings()
// builds the window, clicks go through click(), and what the page asks of the outside world ends
// up in `opened`, `copied`, `profileRequests` and `runEnds`. Most tests install a launch-at-login
// handler first, then open the page and call waitForPreferences() before they touch anything.
class SettingsScreenTest : public testing::DiagnosticsFixture {
protected:
    void SetUp() override {
        // Comes first, because the base fixture provides `settings`, `api` and `preferences`,
        // which are used below.
        DiagnosticsFixture::SetUp();
        installMacosTools();
        service = makeService();
        // The system's languages are fixed to "en-US", so the "System" choice gives English
        // whatever the machine is set to.
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en-US"}; });
        contacts = std::make_unique<SupportContactsService>(*api, SupportContactSettings{});
        // Takes its diagnostics from `service`, which therefore has to be made before it.
        bugReports = std::make_unique<BugReportService>(*api, bugReportDiagnosticsOf(*service));
        auto context = std::make_shared<AppContext>();
        context->preferences = preferences;
        context->scheduler = frameScheduler;
        context->clock = frameScheduler->clock();
        context->windowManager = windowManager;
        context->messenger = messenger.appSide();
        context->secureStore = secure;
        context->settings = RuntimeSettings(appSettingDefinitions());
        // Installed once it is filled in, and before a test opens the page, so that widgets find
        // the context complete.
        AppContext::install(context);
    }
    void TearDown() override {
        // The order matters. The gate opens first, so that a server thread held in a handler can
        // finish before the base fixture is torn down. The window goes next, while the services
        // and the application context its widgets use still exist; the singletons, the context and
        // the base fixture follow.
        gate.open();
        window.reset();
        Singletons::resetAll();
        AppContext::uninstall();
        DiagnosticsFixture::TearDown();
    }

    // The program's launch-at-login handler over `item`; without it the state cannot be read.
    void answerLaunchAtLogin() { LaunchAtStartupChannel::setup(messenger.hostSide(), loginItem); }
    // The same handler, keeping each change unanswered in `heldChange` until the test answers it.
    void answerLaunchAtLoginHoldingChanges() {
        MethodChannel(LaunchAtStartup::kChannelName, messenger.hostSide())
            .setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
                // Only changes are held. Reads are answered at once, as the page needs one to
                // finish loading. The stored lambda copies the call and shares ownership of the
                // result, so the answer can still be given long after this handler has returned.
                if (call.method == contracts::launch_at_login::method::kSetEnabled)
                    heldChange = [this, call, result] { LaunchAtStartupChannel::handle(*loginItem, call, *result); };
                else
                    LaunchAtStartupChannel::handle(*loginItem, call, *result);
            });
    }
    // The page goes as the back button takes it; waits until it is deleted.
    void closeSettings() {
        // The guard turns null when the page is deleted, while the member `page` keeps its old
        // address. After closeSettings(), screen(), state(), find() and click() must not be used
        // until openSettings() has run again.
        QPointer<SettingsPage> shown(page);
        navigator->pop();
        ASSERT_TRUE(spinUntil([&] { return shown.isNull(); }));
    }

    // Hands the page plain pointers to objects the fixture owns, and callbacks that capture the
    // fixture. Work that outlives the page, such as a link still being prepared, can therefore go
    // on using them until the test ends.
    SettingsScreenDependencies dependencies() {
        SettingsScreenDependencies deps;
        deps.settings = settings.get();
        deps.appearance = appearance.get();
        deps.supportContacts = contacts.get();
        // Goes through upload() below instead of straight to the service, so that tests can count
        // runs, step in at a given progress and see how each run ended.
        deps.uploadReport = [this](DiagnosticUploadCallbacks callbacks) { return upload(std::move(callbacks)); };
        deps.submitBugReport = [this](std::string title, std::string description, std::string category) {
            return bugReports->submit(std::move(title), std::move(description), std::move(category));
        };
        deps.makeLaunchAtStartup = [this] {
            return std::make_unique<LaunchAtStartupService>(facility, "Zelvo VPN", "/opt/zelvo/zelvo-vpn");
        };
        // Notes the address before answering, so a refused opening is recorded too. `openerAnswer`
        // is read at the time of the call, which lets a test change it between two contacts.
        deps.openExternal = [this](std::string url) -> QCoro::Task<bool> {
            opened.push_back(url);
            co_return openerAnswer;
        };
        deps.copyToClipboard = [this](const QString& text) { copied.push_back(text); };
        deps.buildSupportChatPage = [this]() -> QWidget* {
            ++chatPages;
            auto* page = new Page;
            // The name by which the chat test recognises this page on the navigator.
            page->setObjectName("chatPage");
            return page;
        };
        deps.buildProfilePage = [this](ProfileRequest request) -> QWidget* {
            profileRequests.push_back(request);
            return new Page;
        };
        deps.scheduler = frameScheduler;
        return deps;
    }

    // The diagnostics service's upload, run by run: `onRunProgress` sees each run's progress first.
    QCoro::Task<> upload(DiagnosticUploadCallbacks callbacks) {
        // The number is kept per call, so that progress from an older run still carries its own
        // number after a newer one has started.
        const int run = ++uploadRuns;
        auto progress = callbacks.onProgress;
        // The page's own callback runs before the test's hook. When a hook clicks Cancel at some
        // value, the page has already been told that value.
        callbacks.onProgress = [this, run, progress](double value) {
            progress(value);
            if (onRunProgress) onRunProgress(run, value);
        };
        // settle() turns a failure into an outcome that can be looked at, so the end of the run is
        // noted before the page hears of it.
        auto uploading = settle(service->uploadReport(std::move(callbacks)));
        const auto outcome = co_await std::move(uploading);
        runEnds.push_back(outcome.ok() ? "sent" : (outcome.error() ? failureName(outcome.error()) : "?"));
        // Passes a failure on to the page, which needs the exception to tell a cancelled report
        // from a refused one. After a successful run it does nothing.
        outcome.rethrow();
    }
    // Turns the exception into a word the tests can compare. The specific types have to stand
    // before the catch-all, which takes whatever is left.
    static std::string failureName(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const DiagnosticsCancelledException&) {
            return "cancelled";
        } catch (const DebugReportUploadException&) {
            return "refused";
        } catch (...) {
            return "failed";
        }
    }

    // The root frame in a window, with the settings page pushed on its navigator as the menu does.
    SettingsScreen& openSettings() {
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        // The frame gets the same scheduler, window manager and launch facility as the page and
        // the application context, so they all act on one set of fakes.
        ZelvoVpnAppDependencies deps{*appearance, windowManager, frameScheduler, connectionStates, facility};
        deps.buildSignInGate = [] {
            auto* gate = new QWidget;
            gate->setObjectName("gate");
            return gate;
        };
        deps.tray.icon.folder = dir.path();
        // A child of the window, so window.reset() deletes it as well; `app`, `navigator` and
        // `page` must not be used after that.
        app = new ZelvoVpnApp(deps, window.get());
        window->layout()->addWidget(app);
        window->resize(900, 1000);
        window->show();
        navigator = app->findChild<Navigator*>("rootNavigator");
        page = new SettingsPage(dependencies());
        navigator->push(page);
        return page->screen();
    }
    SettingsScreen& screen() { return page->screen(); }
    SettingsScreenState& state() { return page->screen().state(); }
    template <class T = QWidget>
    T* find(const char* name) {
        // Looks below the settings screen only; a dialog opened over it has to be searched from
        // the window. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value, so a wrong name is reported and then gives null.
        T* widget = screen().findChild<T*>(name);
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    // A real mouse click through Qt's event handling, so a disabled button does not react as it
    // would to a direct call. The named widget has to be a button class.
    void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // Empty when no message is showing, so comparing with "" checks that the user was told
    // nothing.
    QString snack() {
        SnackBar* bar = SnackBar::current(&screen());
        return bar ? bar->text() : QString();
    }
    QString subtitleOf(const char* switchName) {
        // The switch may sit several levels deep inside its row, so the parents are climbed until
        // a SettingsRow turns up. Without one the result is an empty text.
        QWidget* row = find(switchName)->parentWidget();
        while (row && !qobject_cast<SettingsRow*>(row)) row = row->parentWidget();
        return row ? static_cast<SettingsRow*>(row)->subtitleLabel()->text() : QString();
    }
    // Waits until the screen has its preferences and its support information.
    void waitForPreferences() {
        ASSERT_TRUE(spinUntil([&] { return state().preferencesLoaded(); }));
        // "Not loading" alone is also true before the request has started, so the locale must have
        // been set as well. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(spinUntil([&] { return !state().supportLocale().empty() && !state().supportLoading(); }));
    }
    // Reads through the settings' load function rather than the switch, so a test can tell what
    // was stored from what is shown.
    bool storedAutoStart() { return runTask(settings->loadAutoStart()); }
    // The locales in the order in which the backend received the requests, so tests can check both
    // that support was asked again and that it was not.
    std::vector<std::string> supportLocalesAsked() {
        std::vector<std::string> locales;
        for (const auto& call : backend.callsTo(kUserManager, "GetSupportInfo"))
            locales.push_back(call.requestAs<usermanager::GetSupportInfoRequest>().locale());
        return locales;
    }

    std::unique_ptr<DiagnosticProbeService> service;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<SupportContactsService> contacts;
    std::unique_ptr<BugReportService> bugReports;
    std::shared_ptr<VirtualScheduler> frameScheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<RecordingWindowManager> windowManager = std::make_shared<RecordingWindowManager>();
    EngineMessenger messenger;
    std::shared_ptr<system::FakeLoginItemService> loginItem = std::make_shared<system::FakeLoginItemService>();
    // Built from `messenger`, so it has to be declared after it.
    LaunchAtStartup facility{messenger.appSide()};
    BroadcastStream<bool> connectionStates;

    std::unique_ptr<QWidget> window;
    // Plain pointers into the window's widgets, set anew by each openSettings().
    ZelvoVpnApp* app = nullptr;
    Navigator* navigator = nullptr;
    SettingsPage* page = nullptr;

    std::vector<std::string> opened;
    bool openerAnswer = true;
    std::vector<QString> copied;
    int chatPages = 0;
    std::vector<ProfileRequest> profileRequests;
    int uploadRuns = 0;
    std::vector<std::string> runEnds;
    // Called with the run's number, starting at 1, and its progress, from inside the upload. A
    // test may click on the page from here.
    std::function<void(int run, double progress)> onRunProgress;
    std::function<void()> heldChange;
    ServerGate gate;
};

TEST_F(SettingsScreenTest, OpensWithTheStoredSwitchesAndTheSystemsLaunchAtLogin) {
    // `shownOn` is what the switch shows and `storedAfter` what is left in the preferences; the
    // first case differs from its stored value in both, the third in neither.
    struct Case {
        const char* name;
        bool storedAutoStart;
        bool readable;
        system::LoginItemStatus system;
        bool shownOn;
        bool storedAfter;
        QString subtitle;
        // Has a default, so that the last case alone needs to name it.
        bool answersNull = false;
    };
    const Case cases[] = {
        // The system's registration wins and replaces what was stored, without a message.
        {"registered, stored off", false, true, system::LoginItemStatus::enabled, true, true,
         "The app will open after macOS login"},
        {"not registered, stored on", true, true, system::LoginItemStatus::notRegistered, false, false,
         "Start manually only"},
        // Unreadable: the stored value stays, with the repair subtitle.
        {"unreadable, stored on", true, false, system::LoginItemStatus::notRegistered, true, true,
         "Auto start needs repair. Try switching it again."},
        // An answer without a state is no "off".
        {"answered without a state, stored on", true, true, system::LoginItemStatus::notRegistered, true, true,
         "Auto start needs repair. Try switching it again.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the page opens, because the page reads its switches while it loads.
        runTask(settings->setAutoStart(c.storedAutoStart));
        runTask(settings->setAutoReconnect(true));
        runTask(settings->setKillSwitch(true));
        loginItem->currentStatus = c.system;
        // Three ways to answer: success without a value, the program's real handler, or no handler
        // at all, which is how the state becomes unreadable.
        if (c.answersNull) {
            MethodChannel(LaunchAtStartup::kChannelName, messenger.hostSide())
                .setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult> result) { result->success(); });
        } else if (c.readable) {
            answerLaunchAtLogin();
        }
        openSettings();
        waitForPreferences();
        EXPECT_EQ(find<SettingsSwitch>("settings_launch_switch")->isChecked(), c.shownOn);
        EXPECT_EQ(subtitleOf("settings_launch_switch"), c.subtitle);
        EXPECT_EQ(storedAutoStart(), c.storedAfter);
        EXPECT_TRUE(find<SettingsSwitch>("settings_reconnect_switch")->isChecked());
        EXPECT_EQ(subtitleOf("settings_reconnect_switch"), "Zelvo will restore protection if the connection drops");
        EXPECT_TRUE(find<SettingsSwitch>("settings_leak_switch")->isChecked());
        EXPECT_EQ(subtitleOf("settings_leak_switch"), "During a VPN session, traffic stays inside the protected connection");
        EXPECT_EQ(snack(), "");
        // The handler has to go after each round. Otherwise the third case, which relies on there
        // being none, would be answered by the handler of the second.
        messenger.hostSide()->setMessageHandler(LaunchAtStartup::kChannelName, nullptr);
        // Closes this round's window before the next case stores its values and opens a new one.
        window.reset();
    }
}

TEST_F(SettingsScreenTest, LaunchAtLoginChangesAreStoredOnlyWhenTheSystemConfirmsThem) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();

    click("settings_launch_switch");
    // At once: the switch gives way to the indicator while the system is asked.
    EXPECT_EQ(subtitleOf("settings_launch_switch"), "Checking startup registration...");
    EXPECT_TRUE(find("settings_launch_busy")->isVisible());
    EXPECT_FALSE(find("settings_launch_switch")->isVisible());
    // The answer comes over the channel, so the switch has its final state only when the page
    // stops being busy.
    ASSERT_TRUE(spinUntil([&] { return !state().launchAtLoginBusy(); }));
    EXPECT_TRUE(find<SettingsSwitch>("settings_launch_switch")->isChecked());
    EXPECT_EQ(subtitleOf("settings_launch_switch"), "The app will open after macOS login");
    EXPECT_TRUE(storedAutoStart());
    EXPECT_EQ(loginItem->registerCalls, 1);

    // The system refuses turning it off: the switch shows what the system reports, and nothing is stored.
    loginItem->failure = "Operation not permitted";
    // The switch is on, so this click asks for off. The fake's failure makes the system refuse it.
    click("settings_launch_switch");
    ASSERT_TRUE(spinUntil([&] { return !state().launchAtLoginBusy(); }));
    EXPECT_TRUE(find<SettingsSwitch>("settings_launch_switch")->isChecked());
    EXPECT_EQ(subtitleOf("settings_launch_switch"), "Auto start needs repair. Try switching it again.");
    EXPECT_EQ(snack(), "Could not disable auto start. Try again.");
    // Still true from the first click: had the page stored the wish before the system agreed, this
    // would be false.
    EXPECT_TRUE(storedAutoStart());
    ASSERT_TRUE(state().launchAtLoginError());

    // The next change that works clears the repair subtitle.
    loginItem->failure.reset();
    click("settings_launch_switch");
    ASSERT_TRUE(spinUntil([&] { return !state().launchAtLoginBusy(); }));
    EXPECT_FALSE(find<SettingsSwitch>("settings_launch_switch")->isChecked());
    EXPECT_EQ(subtitleOf("settings_launch_switch"), "Start manually only");
    EXPECT_FALSE(storedAutoStart());
}

TEST_F(SettingsScreenTest, ALaunchAtLoginChangeStillEndsWhenTheScreenClosedMeanwhile) {
    answerLaunchAtLoginHoldingChanges();
    openSettings();
    waitForPreferences();
    click("settings_launch_switch");
    // Once the change is held, the request has reached the host side and the page is surely
    // waiting for its answer when it closes.
    ASSERT_TRUE(spinUntil([&] { return static_cast<bool>(heldChange); }));
    closeSettings();
    // Counted after the page is gone and before the change is released, so the reads made while
    // loading do not mix with the two expected below.
    const int readsBefore = loginItem->statusReads;

    heldChange();
    // The change (one read) is read back from the system (another), with no screen left to show it.
    ASSERT_TRUE(spinUntil([&] { return loginItem->statusReads >= readsBefore + 2; }));
    EXPECT_EQ(loginItem->registerCalls, 1);
}

TEST_F(SettingsScreenTest, RecoveryAndLeakSwitchesAreStoredAndPublishedAtOnce) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    std::vector<bool> published;
    // Follows the published value, which the rest of the app sees, apart from what is written to
    // the preferences.
    auto listening = settings->killSwitch().subscribe([&](const bool& on) { published.push_back(on); });
    click("settings_reconnect_switch");
    click("settings_leak_switch");
    // Checked right after the clicks, without waiting: the texts change before the values are
    // stored.
    EXPECT_EQ(subtitleOf("settings_reconnect_switch"), "Zelvo will restore protection if the connection drops");
    EXPECT_EQ(subtitleOf("settings_leak_switch"), "During a VPN session, traffic stays inside the protected connection");
    // Both values are waited for, because storing goes on after the clicks. The load calls that
    // follow then check what was written.
    ASSERT_TRUE(spinUntil([&] { return settings->autoReconnect().value() && settings->killSwitch().value(); }));
    EXPECT_TRUE(runTask(settings->loadAutoReconnect()));
    EXPECT_TRUE(runTask(settings->loadKillSwitch()));
    click("settings_leak_switch");
    EXPECT_EQ(subtitleOf("settings_leak_switch"), "If connection drops, Zelvo will restore internet without blocking it");
    ASSERT_TRUE(spinUntil([&] { return !settings->killSwitch().value(); }));
    // Looks at the last value alone, so it does not matter how many were published before it.
    EXPECT_EQ(published.back(), false);
}

TEST_F(SettingsScreenTest, LanguageChangeRerendersTheWholeAppAndFollowsWithTheSupportInformation) {
    answerLaunchAtLogin();
    // The answers are used up in order: the first for English at opening, the second for Arabic,
    // and the third, with its empty title, for the return to the system's language.
    backend.enqueue<usermanager::GetSupportInfoResponse>(kUserManager, "GetSupportInfo", supportAnswer("Zelvo Support"));
    backend.enqueue<usermanager::GetSupportInfoResponse>(kUserManager, "GetSupportInfo", supportAnswer("دعم Zelvo"));
    backend.enqueue<usermanager::GetSupportInfoResponse>(kUserManager, "GetSupportInfo", supportAnswer(""));
    openSettings();
    waitForPreferences();
    auto* picker = find<LanguagePicker>("settings_language");
    EXPECT_EQ(picker->label(), "System");
    EXPECT_EQ(subtitleOf("settings_language"), "Use the device language when Zelvo supports it");
    EXPECT_EQ(find<QLabel>("settings_support_title")->text(), "Zelvo Support");
    // Picks a language by the code stored with the menu entry, not by its text, since the first
    // entry's text changes with the language. The empty code stands for the system's language.
    const auto choose = [&](const char* code) {
        for (QAction* action : picker->menu()->actions())
            if (action->data().toString() == code) action->trigger();
    };
    // The five options carry the same names in every language.
    QStringList labels;
    for (QAction* action : picker->menu()->actions()) labels << action->text();
    EXPECT_EQ(labels, (QStringList{"System", "English", "Русский", "中文", "العربية"}));

    choose("ar");
    // The second title can arrive only after the change of language has led to a new request, so
    // the checks below see both finished.
    ASSERT_TRUE(spinUntil([&] { return state().supportInfo() && state().supportInfo()->title == "دعم Zelvo"; }));
    // The whole frame speaks Arabic, right to left: this screen and the window's title alike.
    EXPECT_EQ(find<QLabel>("settings_title")->text(), "الإعدادات");
    EXPECT_TRUE(screen().isRightToLeft());
    EXPECT_EQ(picker->label(), "العربية");
    EXPECT_EQ(subtitleOf("settings_language"), "لغة التطبيق: العربية");
    EXPECT_EQ(find<QPushButton>("settings_send_report")->text(), "إرسال التقرير إلى الدعم");
    // This text is English on the Arabic page too, unlike the button checked just before it.
    EXPECT_EQ(find<QPushButton>("settings_report_bug")->text(), "Report a bug");
    EXPECT_EQ(runTask(settings->loadLocaleCode()), std::optional<std::string>("ar"));
    EXPECT_EQ(find<QLabel>("settings_support_title")->text(), "دعم Zelvo");
    labels.clear();
    for (QAction* action : picker->menu()->actions()) labels << action->text();
    // The first entry is translated; the four language names read the same as before.
    EXPECT_EQ(labels, (QStringList{"حسب النظام", "English", "Русский", "中文", "العربية"}));

    // The same language again: stored again, support not asked again.
    choose("ar");
    // That nothing is sent cannot be waited for, so a wrong third request gets 50 ms to show up.
    QTest::qWait(50);
    EXPECT_EQ(supportLocalesAsked(), (std::vector<std::string>{"en", "ar"}));

    // Back to the system's language: the stored choice goes, English again, support follows; an
    // answer with an empty title leaves the card's title empty.
    choose("");
    // The request is recorded before its answer has been taken in, so the count alone would be too
    // early for the title check at the end.
    ASSERT_TRUE(spinUntil([&] { return supportLocalesAsked().size() == 3 && !state().supportLoading(); }));
    EXPECT_EQ(supportLocalesAsked().back(), "en");
    // No stored code at all, rather than an empty one, is what makes the app follow the system.
    EXPECT_EQ(runTask(settings->loadLocaleCode()), std::nullopt);
    EXPECT_EQ(find<QLabel>("settings_title")->text(), "Settings");
    EXPECT_FALSE(screen().isRightToLeft());
    EXPECT_EQ(subtitleOf("settings_language"), "Use the device language when Zelvo supports it");
    EXPECT_EQ(find<QLabel>("settings_support_title")->text(), "");
}

TEST_F(SettingsScreenTest, ReportShowsItsStagesThenSaysSent) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    struct Seen {
        QString stage;
        QString percent;
        bool indeterminate;
    };
    std::vector<Seen> seen;
    auto* overlay = screen().reportOverlay();
    // Qt calls slots in the order they were connected, so this one reads the overlay after those
    // the page connected while it was built. Changes made while the overlay is hidden are left
    // out, which keeps the end of the run off the list.
    QObject::connect(&state(), &SettingsScreenState::changed, &screen(), [&] {
        // A progress bar whose maximum is 0 shows Qt's moving "busy" bar without a value.
        if (overlay->isVisible())
            seen.push_back({overlay->stageLabel()->text(), overlay->percentLabel()->text(), overlay->bar()->maximum() == 0});
    });
    click("settings_send_report");
    // Checked straight after the click, so the overlay has to appear before the first probe has
    // finished.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(find<QPushButton>("settings_send_report")->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !state().reportRunning(); }));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(find<QPushButton>("settings_send_report")->isEnabled());
    EXPECT_EQ(snack(), "Report sent to support");
    EXPECT_EQ(diagnostics.uploads().size(), 1u);

    // One entry for the start and six for the steps. Asserted because front() and back() need a
    // list that is not empty.
    ASSERT_GE(seen.size(), 7u);
    EXPECT_EQ(seen.front().stage, "Checking connection");
    EXPECT_EQ(seen.front().percent, "0%");
    EXPECT_TRUE(seen.front().indeterminate);
    std::vector<std::pair<QString, QString>> steps;
    for (size_t i = 1; i < seen.size(); ++i) steps.emplace_back(seen[i].stage, seen[i].percent);
    // The stage follows from the number: 42% is below one half and still checks the connection,
    // 58% is sending, and 92% is past nine tenths and finishing.
    EXPECT_EQ(steps, (std::vector<std::pair<QString, QString>>{{"Checking connection", "12%"},
                                                              {"Checking connection", "24%"},
                                                              {"Checking connection", "42%"},
                                                              {"Sending report", "58%"},
                                                              {"Finishing", "92%"},
                                                              {"Finishing", "100%"}}));
    EXPECT_FALSE(seen.back().indeterminate);
}

TEST_F(SettingsScreenTest, RefusedReportSaysSoWithTheServersMessage) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    // The server's message is trimmed and put after the page's own sentence; a message of nothing
    // but spaces adds nothing, not even a trailing space.
    const struct {
        const char* message;
        QString shown;
    } cases[] = {
        {"  Too many reports today  ", "Could not send the report. Try again later. Too many reports today"},
        {"   ", "Could not send the report. Try again later."},
    };
    for (const auto& c : cases) {
        usermanager::UploadDiagnosticReportResponse refused;
        refused.set_success(false);
        refused.set_message(c.message);
        diagnostics.setUploadAnswer(refused);
        // The second round uses the same page, so it also shows that the button works again after
        // a refusal.
        click("settings_send_report");
        ASSERT_TRUE(spinUntil([&] { return !state().reportRunning(); }));
        EXPECT_EQ(snack(), c.shown);
        EXPECT_FALSE(screen().reportOverlay()->isVisible());
    }
}

TEST_F(SettingsScreenTest, CancelClosesTheOverlayAtOnceAndTheRunEndsWithoutAWord) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    onRunProgress = [&](int, double progress) {
        // Compares the exact value the service reports. If that step ever changes, nothing is
        // cancelled and the run ends as "sent".
        if (progress == 0.24) click("report_cancel");
    };
    QTest::mouseClick(find<QPushButton>("settings_send_report"), Qt::LeftButton);
    // Waits for the upload itself. `reportRunning()` turns false as soon as Cancel is clicked,
    // while the upload learns of it later.
    ASSERT_TRUE(spinUntil([&] { return !runEnds.empty(); }));
    EXPECT_EQ(runEnds, (std::vector<std::string>{"cancelled"}));
    EXPECT_FALSE(state().reportRunning());
    EXPECT_FALSE(screen().reportOverlay()->isVisible());
    EXPECT_TRUE(find<QPushButton>("settings_send_report")->isEnabled());
    EXPECT_EQ(snack(), "Report collection cancelled");
    EXPECT_TRUE(diagnostics.uploads().empty());
}

TEST_F(SettingsScreenTest, ARunCancelledAndReplacedLeavesTheNewRunAlone) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    bool overlayClosedEarly = false;
    onRunProgress = [&](int run, double progress) {
        // Cancel and start again at once, while the first run is still on its way.
        if (run == 1 && progress == 0.12) {
            // Both clicks happen inside the first run's progress callback, so the second run
            // starts while the first has not yet returned from it.
            click("report_cancel");
            click("settings_send_report");
        }
    };
    QObject::connect(&state(), &SettingsScreenState::changed, &screen(), [&] {
        // From the start of the second run until both have ended, the page has to count as
        // running. If the end of the first run reset the page, this would catch it. upload() notes
        // its end before the page hears of it, so the second run's own finish is not taken for an
        // early one.
        if (uploadRuns == 2 && runEnds.size() < 2 && !state().reportRunning()) overlayClosedEarly = true;
    });
    click("settings_send_report");
    ASSERT_TRUE(spinUntil([&] { return runEnds.size() == 2; }));
    // The first run learnt it was cancelled at its next step; only the second was sent.
    EXPECT_EQ(runEnds, (std::vector<std::string>{"cancelled", "sent"}));
    // The cancelled run sent nothing; the one upload belongs to the second run.
    EXPECT_EQ(diagnostics.uploads().size(), 1u);
    EXPECT_FALSE(overlayClosedEarly);
    EXPECT_FALSE(state().reportRunning());
    EXPECT_EQ(snack(), "Report sent to support");
}

TEST_F(SettingsScreenTest, BugReportDraftSurvivesClosingAndASentReportClearsIt) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    const auto openForm = [&]() -> BugReportDialog* {
        click("settings_report_bug");
        BugReportDialog* form = nullptr;
        // The form is searched from the window, because find() looks below the screen only. The
        // assignment inside the condition keeps the pointer once the form exists; callers check it
        // again, since this EXPECT does not stop the test.
        EXPECT_TRUE(spinUntil([&] { return (form = window->findChild<BugReportDialog*>()) != nullptr; }));
        return form;
    };
    BugReportDialog* form = openForm();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->findChild<QLineEdit*>("bug_report_title"), "VPN drops");
    QTest::keyClicks(form->findChild<QPlainTextEdit*>("bug_report_description"), "Every hour");
    form->state().selectCategory("payment");
    // The next openForm() takes whichever form it finds in the window, so the old one has to be
    // gone first or the draft would be read from it.
    QPointer<BugReportDialog> closing(form);
    QTest::mouseClick(form->findChild<QPushButton*>("bug_report_close"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return closing.isNull(); }));

    form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<QLineEdit*>("bug_report_title")->text(), "VPN drops");
    EXPECT_EQ(form->findChild<QPlainTextEdit*>("bug_report_description")->toPlainText(), "Every hour");
    EXPECT_EQ(form->state().selectedCategory(), "payment");

    // A refusal goes back to the form, which stays open with the draft.
    usermanager::CreateBugReportResponse refused;
    refused.set_success(false);
    refused.set_message("  Too many bug reports  ");
    backend.enqueue<usermanager::CreateBugReportResponse>(kUserManager, "CreateBugReport", refused);
    QTest::mouseClick(form->findChild<QPushButton*>("bug_report_submit"), Qt::LeftButton);
    // The form and the page each keep a flag for the sending, and both have to be down before the
    // error and the draft are checked.
    ASSERT_TRUE(spinUntil([&] { return !form->state().isSubmitting() && !state().bugReportBusy(); }));
    // The message appears trimmed, with no sentence of the page's own around it, unlike a refused
    // diagnostics report.
    EXPECT_EQ(form->findChild<QLabel*>("bug_report_error")->text(), "Too many bug reports");
    EXPECT_EQ(state().draft().title, "VPN drops");

    // Sent: the form closes, the ticket is named (its id when the key is empty), the draft is cleared.
    usermanager::CreateBugReportResponse created;
    created.set_success(true);
    // Sets the id and leaves the key empty, so the message has to fall back to the id.
    created.set_bug_ticket_id("bug-42");
    backend.enqueue<usermanager::CreateBugReportResponse>(kUserManager, "CreateBugReport", created);
    // Points the guard at the second form; it was null from the first one, and the wait below
    // would have ended at once.
    closing = form;
    QTest::mouseClick(form->findChild<QPushButton*>("bug_report_submit"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return closing.isNull(); }));
    EXPECT_EQ(snack(), "Bug report created: bug-42");
    EXPECT_EQ(state().draft().title, "");
    // The category returns to its default along with the texts; "payment" was part of the draft.
    EXPECT_EQ(state().draft().category, "connection");
    form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<QLineEdit*>("bug_report_title")->text(), "");
}

TEST_F(SettingsScreenTest, ABugReportSentAfterTheScreenClosedStillClosesItsForm) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    click("settings_report_bug");
    BugReportDialog* form = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (form = window->findChild<BugReportDialog*>()) != nullptr; }));
    QTest::keyClicks(form->findChild<QLineEdit*>("bug_report_title"), "VPN drops");
    QTest::keyClicks(form->findChild<QPlainTextEdit*>("bug_report_description"), "Every hour");
    usermanager::CreateBugReportResponse created;
    created.set_success(true);
    created.set_ticket_key("ZEL-7");
    // The answer is held back for 300 ms, so that the page is closed while the report is still on
    // its way.
    backend.enqueue<usermanager::CreateBugReportResponse>(
        kUserManager, "CreateBugReport", testing::FakeReply<usermanager::CreateBugReportResponse>(created).withDelay(std::chrono::milliseconds(300)));
    QTest::mouseClick(form->findChild<QPushButton*>("bug_report_submit"), Qt::LeftButton);
    QPointer<BugReportDialog> closing(form);
    QPointer<SettingsPage> shown(page);
    navigator->pop();
    ASSERT_TRUE(spinUntil([&] { return shown.isNull(); }));
    // Ends either way, with the form closed or with the sending over and the form still open, so a
    // failure is reported with its reason instead of as a bare time-out.
    ASSERT_TRUE(spinUntil([&] { return closing.isNull() || !closing->state().isSubmitting(); }));
    // The text after << is evaluated only when the check fails, and then the form still exists, so
    // the guard is not null there.
    EXPECT_TRUE(spinUntil([&] { return closing.isNull(); })) << closing->state().formError().toStdString();
    EXPECT_EQ(backend.callsTo(kUserManager, "CreateBugReport").size(), 1u);
}

TEST_F(SettingsScreenTest, ABugReportFormDismissedWhileSendingLetsTheReportFinish) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    usermanager::CreateBugReportResponse created;
    created.set_success(true);
    created.set_ticket_key("ZEL-8");
    // Runs on the server's thread and waits there, so the test decides when the answer goes out
    // while the page's own thread stays free.
    backend.on<usermanager::CreateBugReportRequest, usermanager::CreateBugReportResponse>(
        kUserManager, "CreateBugReport", [this, created](const auto&, const auto&) {
            gate.pass();
            return created;
        });
    click("settings_report_bug");
    BugReportDialog* form = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (form = window->findChild<BugReportDialog*>()) != nullptr; }));
    QTest::keyClicks(form->findChild<QLineEdit*>("bug_report_title"), "VPN drops");
    QTest::keyClicks(form->findChild<QPlainTextEdit*>("bug_report_description"), "Every hour");
    QTest::mouseClick(form->findChild<QPushButton*>("bug_report_submit"), Qt::LeftButton);
    // The request has to be at the backend before the form is dismissed, or the test would not
    // cover a report already being sent.
    ASSERT_TRUE(spinUntil([&] { return backend.callsTo(kUserManager, "CreateBugReport").size() == 1; }));

    // A click on the scrim above the form while it says "Sending...".
    QPointer<BugReportDialog> closing(form);
    auto* sheet = qobject_cast<ModalSheet*>(form->window()->findChild<ModalSheet*>());
    ASSERT_TRUE(sheet);
    // Four pixels below the top edge, in the middle: on the sheet but above the form, so the click
    // counts as one outside it.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 4));
    ASSERT_TRUE(spinUntil([&] { return closing.isNull(); }));

    gate.open();
    // The form is gone by now, so the page's own flag shows when the report has finished.
    ASSERT_TRUE(spinUntil([&] { return !state().bugReportBusy(); }));
    EXPECT_EQ(snack(), "Bug report created: ZEL-8");
    // The draft is cleared although the form that held it was dismissed before the answer came.
    EXPECT_EQ(state().draft().title, "");
}

TEST_F(SettingsScreenTest, ContactsOpenOnlyWebMailAndMessengerLinksAndAreCopiedOtherwise) {
    answerLaunchAtLogin();
    backend.enqueue<usermanager::GetSupportInfoResponse>(
        kUserManager, "GetSupportInfo",
        supportAnswer("Support", {{"email", "Mail", "help@zelvo.app", "mailto:help@zelvo.app"},
                                  {"file", "Notes", "notes", "file:///etc/passwd"}}));
    openSettings();
    waitForPreferences();
    // Through the panel's own buttons: the mail link opens, the file link is copied.
    auto* panel = screen().findChild<SupportContactsPanel*>();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->findChild<QWidget*>("support_contact_0")->findChild<QPushButton*>("open"), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QWidget*>("support_contact_1")->findChild<QPushButton*>("open"), Qt::LeftButton);
    // Waiting for the copy is enough to cover both clicks, as the file link was clicked second.
    ASSERT_TRUE(spinUntil([&] { return !copied.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:help@zelvo.app"}));
    EXPECT_EQ(copied, (std::vector<QString>{"notes"}));
    EXPECT_EQ(snack(), "Contact copied");

    // The address decides whether a link opens: spaces around it are cut off and "HTTP" counts as
    // "http", while javascript and smb are not opened. Otherwise the value is copied, or the
    // address when the value is empty, as for "javascript:alert(1)". With an opener that answers
    // false, both happen: the address was tried and the value is copied.
    const struct {
        const char* url;
        const char* value;
        bool openerOpens;
        std::optional<std::string> opens;
        QString copies;  // empty: nothing copied
    } cases[] = {
        {" https://t.me/zelvo_news ", "t.me/zelvo_news", true, "https://t.me/zelvo_news", ""},
        {"HTTP://zelvo.app/help", "zelvo.app", true, "http://zelvo.app/help", ""},
        {"tg://resolve?domain=zelvo", "@zelvo", true, "tg://resolve?domain=zelvo", ""},
        {"https://t.me/zelvo_news", "t.me/zelvo_news", false, "https://t.me/zelvo_news", "t.me/zelvo_news"},
        {"javascript:alert(1)", "", true, std::nullopt, "javascript:alert(1)"},
        {"smb://files/share", "share", true, std::nullopt, "share"},
        {"", "@zelvo_support_bot", true, std::nullopt, "@zelvo_support_bot"},
        {"", "  ", true, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The lists grow with each call, so they are emptied before each case.
        opened.clear();
        copied.clear();
        openerAnswer = c.openerOpens;
        // Goes to the state directly, because these contacts were not part of the support answer
        // and have no button in the panel.
        runTask(state().openContact({"link", "Link", c.value, c.url}));
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{*c.opens} : std::vector<std::string>{});
        EXPECT_EQ(copied, c.copies.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.copies});
    }
}

TEST_F(SettingsScreenTest, TelegramSupportOpensTheLinkOrCopiesItAndSaysWhenItCannotBeHad) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    usermanager::CreateSupportTelegramLinkResponse link;
    link.set_success(true);
    link.set_link_token("tok-1");
    link.set_bot_username("@zelvo_support_bot");
    backend.enqueue<usermanager::CreateSupportTelegramLinkResponse>(kUserManager, "CreateSupportTelegramLink", link);
    // The opener refuses, so the link has to end up on the clipboard.
    openerAnswer = false;
    // The task is kept instead of run to its end, so that the "preparing" state can be seen while
    // the backend has not yet answered.
    auto preparing = state().openTelegramSupport();
    EXPECT_TRUE(state().telegramLinkPreparing());
    runTask(std::move(preparing));
    EXPECT_FALSE(state().telegramLinkPreparing());
    ASSERT_EQ(opened.size(), 1u);
    // Compared with the address that was tried, so the test does not have to spell out how the
    // link is built.
    EXPECT_EQ(copied, (std::vector<QString>{QString::fromStdString(opened[0])}));
    EXPECT_EQ(snack(), "Contact copied");

    // No link comes back this time. The page has to say so, and to leave the preparing state as it
    // does after a success.
    backend.enqueueError(kUserManager, "CreateSupportTelegramLink", grpc::StatusCode::UNAVAILABLE, "down");
    runTask(state().openTelegramSupport());
    EXPECT_EQ(snack(), "Support contacts are temporarily unavailable.");
    EXPECT_FALSE(state().telegramLinkPreparing());
}

TEST_F(SettingsScreenTest, ATelegramSupportLinkMadeAfterTheScreenClosedStillOpens) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    usermanager::CreateSupportTelegramLinkResponse link;
    link.set_success(true);
    link.set_link_token("tok-2");
    link.set_bot_username("zelvo_support_bot");
    backend.on<usermanager::CreateSupportTelegramLinkRequest, usermanager::CreateSupportTelegramLinkResponse>(
        kUserManager, "CreateSupportTelegramLink", [this, link](const auto&, const auto&) {
            gate.pass();
            return link;
        });
    auto preparing = state().openTelegramSupport();
    // Makes sure the request has reached the server before the page closes, so the link is made
    // after the page is gone.
    ASSERT_TRUE(spinUntil([&] { return backend.callsTo(kUserManager, "CreateSupportTelegramLink").size() == 1; }));
    closeSettings();

    gate.open();
    // The task was started by a page that no longer exists. It can finish because the opener and
    // the contacts service belong to the fixture.
    runTask(std::move(preparing));
    ASSERT_EQ(opened.size(), 1u);
    // The token from the answer has to be in the address, which shows that the link was built from
    // this very answer.
    EXPECT_NE(opened[0].find("tok-2"), std::string::npos) << opened[0];
}

TEST_F(SettingsScreenTest, ChatAndProfileOpenAsPagesOverTheScreen) {
    answerLaunchAtLogin();
    openSettings();
    waitForPreferences();
    QTest::mouseClick(screen().findChild<QPushButton*>("support_open_chat"), Qt::LeftButton);
    EXPECT_EQ(chatPages, 1);
    EXPECT_EQ(navigator->currentPage()->objectName(), "chatPage");
    // Takes the chat page away, so the profile pages are opened from the settings page again.
    navigator->pop();
    state().openProfileSecurity();
    state().openProfileWithTopUp();
    EXPECT_EQ(profileRequests, (std::vector<ProfileRequest>{ProfileRequest::security, ProfileRequest::topUp}));
    // Two pages were pushed above, so two pops lead back to the settings page, whose back button
    // is clicked next.
    navigator->pop();
    navigator->pop();
    // Back closes the settings page itself.
    QPointer<SettingsPage> shown(page);
    click("settings_back");
    // Compares the pages instead of waiting for the deletion. It holds whether the old page still
    // exists or the guard is already null, as long as the navigator shows another page.
    EXPECT_NE(navigator->currentPage(), shown.data());
}

TEST(SettingsReportTexts, StageAndPercentFollowTheProgress) {
    const AppLocalizations& en = lookupAppLocalizations(AppLanguage::en);
    // The stage uses the unrounded progress and the percentage the rounded one: 0.899 reads "90%"
    // but is still "Sending report", as it lies below 0.9. Percentages stay between 0 and 100, so
    // -0.5 gives "0%" and 1.7 gives "100%". Comparisons with NaN are false, which fits its landing
    // in the last stage; its percentage is given as 0.
    const struct {
        double progress;
        const char* stage;
        const char* percent;
    } cases[] = {
        {-0.5, "Checking connection", "0%"}, {0.0, "Checking connection", "0%"}, {0.494, "Checking connection", "49%"},
        {0.5, "Sending report", "50%"},      {0.58, "Sending report", "58%"},     {0.899, "Sending report", "90%"},
        {0.9, "Finishing", "90%"},           {1.0, "Finishing", "100%"},          {1.7, "Finishing", "100%"},
        {std::numeric_limits<double>::quiet_NaN(), "Finishing", "0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportStageText(en, c.progress), c.stage) << c.progress;
        EXPECT_EQ(reportPercentText(c.progress), c.percent) << c.progress;
    }
    // The texts come from the localizations passed in, not from the language the app is set to, so
    // no page or fixture is needed.
    EXPECT_EQ(reportStageText(lookupAppLocalizations(AppLanguage::ru), 0.6), "Отправляем отчёт");
}

}  // namespace
}  // namespace zelvo
