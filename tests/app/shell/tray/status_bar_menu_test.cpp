// The status-bar menu from App's side: the model, the controller over a real channel answered by a
// recording stand-in of the program, and the root view's actions over the real VPN service (its
// native side scripted) in virtual time.
#include <set>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/connection/engine/xray_service.h"
#include "app/shell/frame/app_settings.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/shell/tray/desktop_tray_actions.h"
#include "app/shell/tray/desktop_tray_controller.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/ui/navigator.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_process_runner.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/app/connection/tunnel_test_settings.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::runTask;

std::vector<std::string> keysOf(const EncodableValue& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : *map.asMap()) keys.push_back(*key.asString());
    return keys;
}

// ---- the model ----------------------------------------------------------------------------------

TEST(StatusBarMenuModel, StatusAndLocationLinesInEachLanguage) {
    struct Case {
        AppLanguage language;
        bool connected;
        // Without a value the line shows the language's own words for no selection. A given name
        // goes in untranslated, so "Germany" stays as it is in the Russian line.
        std::optional<std::string> location;
        std::string status, where, exit;
    };
    const std::vector<Case> cases = {
        {AppLanguage::en, false, std::nullopt, "Status: Disconnected", "Location: not selected", "Exit"},
        {AppLanguage::en, true, "Germany", "Status: Connected", "Location: Germany", "Exit"},
        {AppLanguage::ru, true, "Germany", "Статус: Подключено", "Локация: Germany", "Выход"},
        {AppLanguage::ru, false, std::nullopt, "Статус: Отключено", "Локация: не выбран", "Выход"},
        {AppLanguage::zh, false, std::nullopt, "状态：未连接", "服务器：未选择", "退出"},
        {AppLanguage::ar, true, "France", "الحالة: متصل", "الخادم: France", "خروج"},
        {AppLanguage::ar, false, std::nullopt, "الحالة: غير متصل", "الخادم: غير محدد", "خروج"},
    };
    for (const Case& c : cases) {
        const DesktopTrayMenuLabels labels = desktopTrayMenuLabels(c.language, c.connected, c.location);
        EXPECT_EQ(labels.statusLine, c.status);
        EXPECT_EQ(labels.locationLine, c.where);
        EXPECT_EQ(labels.exit, c.exit);
    }
    const DesktopTrayMenuLabels ar = desktopTrayMenuLabels(AppLanguage::ar, false, std::nullopt);
    EXPECT_EQ((std::vector<std::string>{ar.showWindow, ar.connect, ar.disconnect, ar.reconnect, ar.settings}),
              (std::vector<std::string>{"إظهار النافذة", "اتصال", "قطع الاتصال", "إعادة الاتصال", "الإعدادات"}));
    const DesktopTrayMenuLabels zh = desktopTrayMenuLabels(AppLanguage::zh, false, std::nullopt);
    EXPECT_EQ((std::vector<std::string>{zh.showWindow, zh.connect, zh.disconnect, zh.reconnect, zh.settings}),
              (std::vector<std::string>{"显示窗口", "连接", "断开连接", "重新连接", "设置"}));
}

TEST(StatusBarMenuModel, ElevenEntriesAlwaysOnlyTheEnabledFlagsFollowTheConnection) {
    const DesktopTrayMenuLabels labels = desktopTrayMenuLabels(AppLanguage::en, false, std::nullopt);
    // Writes each entry as a short text so that a whole menu compares at once: "-" for a
    // separator, otherwise the action's name or "label", then "+" when enabled and "_" when not.
    // An enabled connect entry becomes "connect+".
    auto shape = [](const std::vector<DesktopTrayMenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.type == DesktopTrayMenuEntryType::separator
                              ? "-"
                              : (e.action ? std::string(desktopTrayActionName(*e.action)) : "label") +
                                    (e.enabled ? "+" : "_"));
        return out;
    };
    EXPECT_EQ(shape(buildDesktopTrayMenu(labels, {false})),
              (std::vector<std::string>{"label_", "label_", "-", "showWindow+", "connect+", "disconnect_",
                                        "reconnect_", "-", "settings+", "-", "quit+"}));
    // Compared with the disconnected menu, just connect, disconnect and reconnect change their
    // sign. Number and order stay fixed, so an entry can be found by its index in either state.
    EXPECT_EQ(shape(buildDesktopTrayMenu(labels, {true})),
              (std::vector<std::string>{"label_", "label_", "-", "showWindow+", "connect_", "disconnect+",
                                        "reconnect+", "-", "settings+", "-", "quit+"}));

    // The three channel forms, keys in order.
    const EncodableList sent = serializeDesktopTrayMenu(buildDesktopTrayMenu(labels, {false}));
    // Fatal on failure, since the checks below index up to entry 10.
    ASSERT_EQ(sent.size(), 11u);
    EXPECT_EQ(keysOf(sent[2]), std::vector<std::string>{"type"});
    EXPECT_EQ(*sent[2].asMap()->find("type"), EncodableValue("separator"));
    EXPECT_EQ(keysOf(sent[0]), (std::vector<std::string>{"type", "title", "enabled"}));
    EXPECT_EQ(*sent[0].asMap()->find("type"), EncodableValue("label"));
    EXPECT_EQ(*sent[0].asMap()->find("enabled"), EncodableValue(false));
    // An action carries two keys more than a label. Its tooltip repeats the title, which is why
    // "Exit" is expected there.
    EXPECT_EQ(keysOf(sent[10]), (std::vector<std::string>{"type", "title", "enabled", "action", "tooltip"}));
    EXPECT_EQ(*sent[10].asMap()->find("type"), EncodableValue("action"));
    EXPECT_EQ(*sent[10].asMap()->find("action"), EncodableValue("quit"));
    EXPECT_EQ(*sent[10].asMap()->find("tooltip"), EncodableValue("Exit"));
}

TEST(StatusBarMenuModel, ActionIdsAreTheValueNamesExactly) {
    std::vector<std::string> names;
    for (DesktopTrayMenuAction action : kAllDesktopTrayMenuActions) {
        names.emplace_back(desktopTrayActionName(action));
        // Takes each name back to its action, so no two actions can share a name and none can be
        // left out of the lookup.
        EXPECT_EQ(desktopTrayActionNamed(names.back()), action);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"showWindow", "hideWindow", "connect", "disconnect", "reconnect",
                                               "diagnostics", "profile", "topUp", "accountSecurity", "settings",
                                               "support", "quit"}));
    // The lookup is exact: a capital, a trailing blank, snake case or the visible label instead of
    // the id all give no action.
    for (const char* other : {"Connect", "", "quit ", "show_window", "exit"})
        EXPECT_EQ(desktopTrayActionNamed(other), std::nullopt) << other;
}

// ---- the program's side and the native VPN, as App relies on them -------------------------------

// Records every call on "zelvo_vpn/tray", answers success (the debug state with a map) unless the
// method is told to fail, and chooses entries as the program does.
class RecordingTrayHost {
public:
    explicit RecordingTrayHost(std::shared_ptr<BinaryMessenger> hostSide) : channel_("zelvo_vpn/tray", std::move(hostSide)) {
        channel_.setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            // Recorded before the check for failure, so a refused call also shows up in methods()
            // and in the counts.
            calls.push_back(call);
            if (failing.count(call.method)) return result->error("TRAY_FAILED", call.method + " refused");
            // The map holds this one flag and says nothing of a button, and from it the controller
            // writes the "status item without a button" log line that the start test expects.
            if (call.method == "getTrayDebugState") return result->success(EncodableMap{{"hasStatusItem", true}});
            result->success();
        });
    }

    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.method);
        return out;
    }
    int count(const std::string& method) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.method == method; }));
    }
    // Searches from the newest call back. The pointer leads into calls, so it must not be kept
    // once another call arrives or a test clears the list; it is null if the method was not
    // called.
    const MethodCall* last(const std::string& method) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method) return &*it;
        return nullptr;
    }
    // The last menu sent: each entry's title, "-" for a separator, "(off)" after a disabled one.
    std::vector<std::string> lastMenu() const {
        std::vector<std::string> out;
        const MethodCall* call = last("setMenu");
        // With no menu sent yet the result is empty, so a test that indexes it must first know
        // that a setMenu has arrived.
        if (!call) return out;
        for (const auto& entry : *call->arguments.asMap()->find("entries")->asList()) {
            const EncodableMap& map = *entry.asMap();
            // Separators are dealt with first because they carry neither title nor enabled, and
            // the lookups below would dereference a missing value.
            if (*map.find("type")->asString() == "separator") {
                out.push_back("-");
                continue;
            }
            out.push_back(*map.find("title")->asString() + (map.find("enabled")->asBool() == true ? "" : " (off)"));
        }
        return out;
    }
    // A choice as the program sends it; the answer, waited for.
    QCoro::Task<EncodableValue> choose(EncodableValue id, std::string method = "trayActionSelected") {
        // A test can pass another method name to see how the controller refuses a call it does not
        // know.
        return channel_.invokeMethod(std::move(method), std::move(id));
    }

    std::vector<MethodCall> calls;
    // Methods to refuse, by name. It is consulted at each call, so a test can change it between
    // two steps.
    std::set<std::string> failing;

private:
    // Declared after the lists, so it is destroyed before them, while the handler that writes to
    // them still has somewhere to write.
    MethodChannel channel_;
};

// The native VPN on "zelvo_vpn/macos": starts and stops at once, or never answers a stop.
class NativeVpnStandIn {
public:
    explicit NativeVpnStandIn(std::shared_ptr<BinaryMessenger> hostSide) : channel_("zelvo_vpn/macos", std::move(hostSide)) {
        channel_.setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            methods.push_back(call.method);
            if (call.method == "startVPN") {
                status = "connected";
                result->success(true);
            } else if (call.method == "stopVPN") {
                // The result is put aside without a reply, so whoever awaits the stop stays
                // suspended, and the status keeps its last value.
                if (stopNeverAnswers) return held.push_back(result);
                status = "disconnected";
                result->success(true);
            } else if (call.method == "getVPNStatus") {
                // Answers with what the last start or completed stop left behind, so a status
                // query agrees with the calls before it.
                result->success(status);
            } else {
                result->notImplemented();
            }
        });
    }
    int count(const std::string& method) const { return static_cast<int>(std::count(methods.begin(), methods.end(), method)); }

    std::vector<std::string> methods;
    std::string status = "disconnected";
    bool stopNeverAnswers = false;
    std::vector<std::shared_ptr<MethodResult>> held;

private:
    MethodChannel channel_;
};

class StatusBarMenuTest : public ::testing::Test {
protected:
    // The order counts: the context is installed first, then the settings and appearance
    // singletons, then the VPN service, which is handed a pointer to the settings singleton.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_shared<QSettingsPreferenceStore>(dir.filePath("preferences.ini"));
        auto context = std::make_shared<AppContext>();
        context->preferences = prefs;
        context->scheduler = scheduler;
        context->windowManager = wm;
        context->messenger = messengers.appSide();
        // Taken from the virtual scheduler, as is the service's clock below, so that time read
        // from a clock and time spent sleeping move together.
        context->clock = scheduler->clock();
        context->processRunner = std::make_shared<QtProcessRunner>();
        context->secureStore = std::make_shared<InMemorySecureStore>();
        context->settings = RuntimeSettings(appSettingDefinitions());
        AppContext::install(context);
        SettingsStore::setInstanceForTesting(std::make_unique<SettingsStore>(prefs));
        // The system languages are a fixed list holding "en-US", so the expected menu texts do not
        // depend on the machine that runs the tests.
        AppearanceController::setInstanceForTesting(std::make_unique<AppearanceController>(
            SettingsStore::instance(), [] { return std::vector<std::string>{"en-US"}; }));

        hosts->table["www.example.org"] = {0x5DB8D822u};
        hosts->table["api.example.org"] = {0x5DB8D823u};
        XrayService::Dependencies d;
        d.messenger = messengers.appSide();
        d.scheduler = scheduler;
        d.clock = scheduler->clock();
        d.settings = &SettingsStore::instance();
        d.tunnel = testing::testTunnelSettings();
        d.hostResolver = hosts;
        d.processes = std::make_shared<testing::CannedProcessRunner>();
        d.internetProbe = std::make_shared<testing::ScriptedInternetProbe>();
        // Counts up from 31000 before returning, so the first port handed out is 31001 and no two
        // calls get the same one.
        d.portPicker = [this](bool) { return ++nextPort; };
        service = std::make_unique<XrayService>(std::move(d));
    }
    // Takes things down from user to used: the root view first, as it was built on the service's
    // connection states, then the service, which points at the settings singleton, then the
    // singletons and last the context.
    void TearDown() override {
        app.reset();
        // The root view's last destroy of the menu ends here, not in the next test.
        drainEvents();
        service.reset();
        Singletons::resetAll();
        AppContext::uninstall();
    }

    // Moves virtual time in 250 ms steps, delivering the channel messages after each, until `done`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        // Messages are delivered before the condition is tested, and time moves only if it does
        // not hold, so a condition already met costs no virtual time. The bound is inclusive: a
        // limit of 5 s that runs out makes 21 rounds and advances 5.25 s.
        for (auto t = 0ms; t <= limit; t += 250ms) {
            drainEvents();
            if (done()) return true;
            scheduler->advance(250ms);
        }
        // The last advance may have queued more messages; they are delivered before the final
        // answer.
        drainEvents();
        return done();
    }
    // The condition is false throughout, so the whole span is used, plus one step: 1 s moves
    // virtual time by 1.25 s.
    void pump(std::chrono::milliseconds span) {
        pumpUntil([] { return false; }, span);
    }

    DesktopTrayWiring wiring() {
        DesktopTrayWiring w;
        w.messenger = messengers.appSide();
        w.connection = std::make_shared<XrayTrayConnection>(*service);
        // Reads signedIn at the moment of the call, so a test can change it beforehand, and counts
        // how often access was asked about.
        w.mayConnect = [this]() -> QCoro::Task<bool> {
            ++accessChecks;
            co_return signedIn;
        };
        // Counted at the start and finished 5 virtual seconds later, which leaves a test room to
        // send a second request while the first is still running.
        w.sendDiagnostics = [this]() -> QCoro::Task<> {
            ++reportsSent;
            auto uploading = scheduler->sleep(5s);
            co_await std::move(uploading);
        };
        // The icon is written to the temporary folder, where tests can look for the file and where
        // it goes away with the fixture.
        w.icon.folder = dir.path();
        return w;
    }
    // The root view with the menu started (1 s after it was built).
    void startRootView() {
        ZelvoVpnAppDependencies deps{AppearanceController::instance(), wm, scheduler, service->connectionStates(),
                                     LaunchAtStartup::instance()};
        deps.tray = wiring();
        app = std::make_unique<ZelvoVpnApp>(deps);
        // Waits for the first menu and not for a fixed time, so tests begin with one menu sent and
        // lastMenu() can be indexed.
        ASSERT_TRUE(pumpUntil([&] { return tray.count("setMenu") == 1; }, 5s)) << ::testing::PrintToString(tray.methods());
    }
    void choose(const std::string& id) {
        auto choice = tray.choose(EncodableValue(id));
        runTask(std::move(choice));
    }
    // A choice that is left running; its end is seen through `done`.
    void chooseAndPump(const std::string& id, const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        bool answered = false;
        // The coroutine uses its captures through the lambda object, so body has to be a named
        // local that lives on while the pump drives the task.
        auto body = [&]() -> QCoro::Task<> {
            auto choice = tray.choose(EncodableValue(id));
            co_await std::move(choice);
            answered = true;
        };
        auto running = body();
        // Waits for both: the answer to the choice and the state the test is after need not arrive
        // in the same round.
        EXPECT_TRUE(pumpUntil([&] { return answered && done(); }, limit)) << id;
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettingsPreferenceStore> prefs;
    // The one source of time for the context, the service and the root view; pumpUntil is what
    // moves it.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<RecordingWindowManager> wm = std::make_shared<RecordingWindowManager>();
    EngineMessenger messengers;
    RecordingTrayHost tray{messengers.hostSide()};
    NativeVpnStandIn vpn{messengers.hostSide()};
    std::shared_ptr<testing::FixedHostResolver> hosts = std::make_shared<testing::FixedHostResolver>();
    int nextPort = 31000;
    std::unique_ptr<XrayService> service;
    std::unique_ptr<ZelvoVpnApp> app;
    bool signedIn = true;
    int accessChecks = 0;
    int reportsSent = 0;
};

// ---- the controller -----------------------------------------------------------------------------

class TrayControllerTest : public StatusBarMenuTest {
protected:
    // Fixed to English and to no location, so what varies in these menus is the connection state
    // alone.
    DesktopTrayController::LabelBuilder englishLabels() {
        return [](bool connected) -> QCoro::Task<DesktopTrayMenuLabels> {
            co_return desktopTrayMenuLabels(AppLanguage::en, connected, std::nullopt);
        };
    }
    // The connection state is given as a callback, so a test changes the connected member and
    // refreshes, without starting the controller again. Actions left out of the handlers have
    // nothing to run.
    void initialize(DesktopTrayController& controller, DesktopTrayActionHandlers handlers = {}) {
        runTask(controller.initialize(englishLabels(), [this] { return connected; }, std::move(handlers)));
    }
    bool connected = false;
};

TEST_F(TrayControllerTest, StartSendsTheIconFileTheDebugStateAndTheMenuInThatOrder) {
    LogCapture log;
    DesktopTrayController controller(messengers.appSide(), {":/assets/tray/icon.png", dir.path()});
    initialize(controller);
    // The menu goes last, once the item exists and its state has been asked for;
    // AFailedStartIsUndoneAndNotRetried relies on the same sequence.
    EXPECT_EQ(tray.methods(), (std::vector<std::string>{"initializeTray", "getTrayDebugState", "setMenu"}));
    const EncodableValue& init = tray.calls[0].arguments;
    EXPECT_EQ(keysOf(init), (std::vector<std::string>{"title", "iconPath", "toolTip"}));
    EXPECT_EQ(*init.asMap()->find("title"), EncodableValue("Zelvo VPN"));
    EXPECT_EQ(*init.asMap()->find("toolTip"), EncodableValue("Zelvo VPN"));
    const std::string iconPath = *init.asMap()->find("iconPath")->asString();
    EXPECT_EQ(iconPath, dir.filePath("zelvo_vpn_tray_icon.png").toStdString());
    QFile written(QString::fromStdString(iconPath)), asset(":/assets/tray/icon.png");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    // Without this, an empty asset and an empty copy would count as equal in the next check.
    EXPECT_GT(asset.size(), 0);
    EXPECT_EQ(written.readAll(), asset.readAll());

    EXPECT_EQ(tray.lastMenu(),
              (std::vector<std::string>{"Status: Disconnected (off)", "Location: not selected (off)", "-", "Show window",
                                        "Connect", "Disconnect (off)", "Reconnect (off)", "-", "Settings", "-", "Exit"}));
    EXPECT_TRUE(log.contains(
        "🔔 Native macOS tray debug state: a status item without a button (no system tray on this desktop)"));
    EXPECT_TRUE(log.contains("✅ Native macOS tray initialized successfully"));

    // An older file is replaced.
    connected = true;
    // Refreshing asks the callback again and rebuilds the labels, so the first line turns to
    // "Connected" without a second initializeTray.
    runTask(controller.refreshMenu());
    EXPECT_EQ(tray.lastMenu()[0], "Status: Connected (off)");
    EXPECT_EQ(controller.prepareIcon(), iconPath);
}

TEST_F(TrayControllerTest, AnIconThatCannotBeWrittenIsSentAsTheAssetPath) {
    LogCapture log;
    // The folder does not exist, so writing the copy fails. The path sent instead is the asset's,
    // without the leading ":/".
    DesktopTrayController controller(messengers.appSide(), {":/assets/tray/icon.png", dir.filePath("no/such/folder")});
    initialize(controller);
    EXPECT_EQ(*tray.calls[0].arguments.asMap()->find("iconPath"), EncodableValue("assets/tray/icon.png"));
    EXPECT_TRUE(log.contains("⚠️ Could not prepare native macOS tray icon:"));
    // A missing icon costs a warning and not the menu: the start goes on to its end.
    EXPECT_TRUE(controller.isInitialized());
}

TEST_F(TrayControllerTest, AFailedStartIsUndoneAndNotRetried) {
    struct Case {
        std::set<std::string> failing;
        std::vector<std::string> sent;
        bool cleanUpFails;
    };
    // One row for each step that can fail. The sent list ends with the failed step and then
    // destroyTray, which shows that later steps are skipped and the item is still removed. In the
    // last row the removal fails too.
    const std::vector<Case> cases = {
        {{"initializeTray"}, {"initializeTray", "destroyTray"}, false},
        {{"getTrayDebugState"}, {"initializeTray", "getTrayDebugState", "destroyTray"}, false},
        {{"setMenu"}, {"initializeTray", "getTrayDebugState", "setMenu", "destroyTray"}, false},
        {{"initializeTray", "destroyTray"}, {"initializeTray", "destroyTray"}, true},
    };
    for (const Case& c : cases) {
        tray.calls.clear();
        tray.failing = c.failing;
        // A new capture in each round, so a clean-up warning from one row cannot satisfy the check
        // in another.
        LogCapture log;
        DesktopTrayController controller(messengers.appSide(), {":/assets/tray/icon.png", dir.path()});
        initialize(controller);
        EXPECT_EQ(tray.methods(), c.sent);
        EXPECT_FALSE(controller.isInitialized());
        EXPECT_TRUE(log.contains("❌ Error initializing native macOS tray:"));
        EXPECT_EQ(log.contains("⚠️ Could not clean up partially initialized macOS tray:"), c.cleanUpFails);
        EXPECT_FALSE(QFile::exists(dir.filePath("zelvo_vpn_tray_icon.png"))) << "a failed start left its icon file";
        // No menu afterwards, and the program's choices are no longer heard.
        tray.failing.clear();
        runTask(controller.refreshMenu());
        // The failure list was just emptied, so a menu would now be accepted. The one setMenu in
        // the third row is the refused one from the start.
        EXPECT_EQ(tray.count("setMenu"), c.failing.count("setMenu") ? 1 : 0);
        // A failed start also withdraws the controller's handler, so a choice finds nobody to
        // answer it.
        EXPECT_THROW(runTask(tray.choose(EncodableValue("showWindow"))), MissingPluginError);
    }
}

TEST_F(TrayControllerTest, TheProgramsCallsAreAnsweredAndBadIdsOnlyLogged) {
    DesktopTrayController controller(messengers.appSide(), {":/assets/tray/icon.png", dir.path()});
    int settingsOpened = 0;
    // Only openSettings is filled in, which lets the "profile" row show an action without a
    // handler.
    DesktopTrayActionHandlers handlers;
    handlers.openSettings = [&]() -> QCoro::Task<> {
        ++settingsOpened;
        co_return;
    };
    initialize(controller, std::move(handlers));
    tray.calls.clear();

    struct Case {
        EncodableValue argument;
        std::string logged;  // "" for an action that ran
        std::vector<std::string> sent;
    };
    // The first three ids are a number, null and a name with the wrong case: each is logged and
    // sends nothing, not even a menu. Known actions end with a menu refresh, and hideWindow first
    // sends its own call.
    const std::vector<Case> cases = {
        {EncodableValue(std::int32_t{42}), "⚠️ Native tray action missing action id: 42", {}},
        {EncodableValue(), "⚠️ Native tray action missing action id: null", {}},
        {EncodableValue("Connect"), "⚠️ Unknown native tray action: Connect", {}},
        {EncodableValue("hideWindow"), "", {"hideWindow", "setMenu"}},
        {EncodableValue("settings"), "", {"setMenu"}},
        // An action whose handler is not given does nothing but refresh.
        {EncodableValue("profile"), "", {"setMenu"}},
    };
    for (const Case& c : cases) {
        tray.calls.clear();
        LogCapture log;
        // Bad ids get the same empty success as good ones, so the caller is not handed an error
        // for them.
        EXPECT_EQ(runTask(tray.choose(c.argument)), EncodableValue()) << c.argument.debugText();
        if (!c.logged.empty()) EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        EXPECT_EQ(tray.methods(), c.sent) << c.argument.debugText();
    }
    EXPECT_EQ(settingsOpened, 1);
    // A failing action is logged and answered with success.
    tray.failing = {"showWindow"};
    LogCapture log;
    EXPECT_EQ(runTask(tray.choose(EncodableValue("showWindow"))), EncodableValue());
    EXPECT_TRUE(log.contains("⚠️ Native tray action failed: showWindow: PlatformException(TRAY_FAILED"));
    // Another method is refused as not implemented.
    EXPECT_THROW(runTask(tray.choose(EncodableValue("connect"), "menuOpened")), MissingPluginError);
}

TEST_F(TrayControllerTest, DestroyRemovesTheItemOnceAndEndsTheMenu) {
    DesktopTrayController controller(messengers.appSide(), {":/assets/tray/icon.png", dir.path()});
    initialize(controller);
    const QString icon = dir.filePath("zelvo_vpn_tray_icon.png");
    // Makes sure there is a file to begin with; otherwise its absence after the destroy would
    // prove nothing.
    ASSERT_TRUE(QFile::exists(icon));
    tray.calls.clear();
    runTask(controller.destroy());
    EXPECT_FALSE(QFile::exists(icon)) << "the icon file outlived the status item";
    // Neither this second destroy nor the refresh after it may reach the channel, so exactly one
    // destroyTray is expected below.
    runTask(controller.destroy());
    runTask(controller.refreshMenu());
    EXPECT_EQ(tray.methods(), std::vector<std::string>{"destroyTray"});
    EXPECT_THROW(runTask(tray.choose(EncodableValue("showWindow"))), MissingPluginError);
}

// ---- the root view's actions --------------------------------------------------------------------

TEST_F(StatusBarMenuTest, ConnectWhileSignedInStartsTheBuiltInLocationAndTheMenuFollows) {
    startRootView();
    // Waits for the service and the menu together, since the menu is sent in response to the new
    // state and may follow it by a round.
    chooseAndPump("connect", [&] { return service->isNativeActive() && tray.lastMenu()[0] == "Status: Connected (off)"; });
    EXPECT_EQ(vpn.count("startVPN"), 1);
    EXPECT_EQ(accessChecks, 1);
    EXPECT_EQ(tray.lastMenu(),
              (std::vector<std::string>{"Status: Connected (off)", "Location: Germany (off)", "-", "Show window",
                                        "Connect (off)", "Disconnect", "Reconnect", "-", "Settings", "-", "Exit"}));

    // Connect while connected only re-sends the menu.
    const int menus = tray.count("setMenu");
    // A repeated connect changes nothing that shows in the menu, so its end is seen by the count
    // of menus going up.
    chooseAndPump("connect", [&] { return tray.count("setMenu") > menus; });
    EXPECT_EQ(vpn.count("startVPN"), 1);

    chooseAndPump("disconnect", [&] { return !service->isNativeActive(); });
    EXPECT_GE(vpn.count("stopVPN"), 1);
    // Entries 4 and 5 are connect and disconnect in either state, so the two checks show that they
    // have swapped back.
    EXPECT_EQ(tray.lastMenu()[4], "Connect");
    EXPECT_EQ(tray.lastMenu()[5], "Disconnect (off)");
    EXPECT_EQ(tray.count("showWindow"), 0);
}

TEST_F(StatusBarMenuTest, ConnectWhileSignedOutOpensTheWindowOnSignInAndStartsNothing) {
    signedIn = false;
    startRootView();
    // A page on top of the first one, so that the return to depth 1 shows the navigator went back
    // to its root.
    app->navigator()->push(new QWidget);
    ASSERT_EQ(app->navigator()->depth(), 2);
    chooseAndPump("connect", [&] { return tray.count("showWindow") == 1; });
    // Time goes on after the window has been shown, so that a connection started late would still
    // be caught by the next checks.
    pump(5s);
    EXPECT_EQ(vpn.count("startVPN"), 0);
    EXPECT_FALSE(service->isNativeActive());
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_EQ(tray.lastMenu()[4], "Connect");
}

TEST_F(StatusBarMenuTest, ExitRunsOnceSendsNoMoreMenusAndEndsWhenTheStopNeverAnswers) {
    startRootView();
    ASSERT_TRUE(QFile::exists(dir.filePath("zelvo_vpn_tray_icon.png")));
    // Set before Exit is chosen: with a stop that stays unanswered, nothing but the time limit can
    // let the shutdown go on.
    vpn.stopNeverAnswers = true;
    LogCapture log;
    const int menus = tray.count("setMenu");
    // Two choices are sent without waiting for the first. The tasks are held in variables because
    // both are still pending while time is moved.
    auto first = tray.choose(EncodableValue("quit"));
    auto second = tray.choose(EncodableValue("quit"));
    // Moves 14.25 s with the extra step, which is still inside the 15 s bound, so neither the
    // window nor the tray item may be gone yet.
    pump(14s);
    EXPECT_FALSE(wm->destroyed);
    EXPECT_EQ(tray.count("destroyTray"), 0);
    // The stop's bound (15 s), then the pause, then the rest.
    ASSERT_TRUE(pumpUntil([&] { return wm->destroyed; }, 5s));
    // One stop although Exit was chosen twice: the second choice joins no second shutdown, as the
    // single destroyTray and the single window destroy also show.
    EXPECT_EQ(vpn.count("stopVPN"), 1);
    EXPECT_EQ(tray.count("destroyTray"), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("zelvo_vpn_tray_icon.png"))) << "Exit left the icon file behind";
    // The window's guard against closing has to be lifted, or the close at the end of Exit would
    // be held back.
    EXPECT_FALSE(wm->isPreventClose());
    // The stop published "disconnected"; no menu went out after Exit began.
    EXPECT_EQ(tray.count("setMenu"), menus);
    EXPECT_TRUE(app->state().trayActions->quitting());
    EXPECT_TRUE(log.contains("🚪 Tray exit selected; stopping VPN before app shutdown..."));
    auto calls = wm->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy"), 1);
}

TEST_F(StatusBarMenuTest, DiagnosticsRunOneAtATimeAndRefreshBeforeAndAfter) {
    startRootView();
    LogCapture log;
    const int menus = tray.count("setMenu");
    int answered = 0;
    // Counts the answers as well as sending the choice, so the test can tell when both requests
    // are over.
    auto choose = [&]() -> QCoro::Task<> {
        auto choice = tray.choose(EncodableValue("diagnostics"));
        co_await std::move(choice);
        ++answered;
    };
    auto first = choose();
    // About 1.25 s into an upload of 5 s, so the second request below arrives while the first is
    // busy.
    pump(1s);
    EXPECT_TRUE(app->state().trayActions->sendingDiagnostics());
    auto second = choose();
    // Both requests are answered, including the one that came too early; the single report counted
    // next shows that it uploaded nothing.
    ASSERT_TRUE(pumpUntil([&] { return answered == 2; }, 10s));
    EXPECT_EQ(reportsSent, 1);
    EXPECT_FALSE(app->state().trayActions->sendingDiagnostics());
    EXPECT_TRUE(log.contains("✅ Tray diagnostics report sent"));
    // Before and after the upload, and after each of the two actions.
    EXPECT_EQ(tray.count("setMenu"), menus + 4);
    // Once it is over, the next request uploads again.
    chooseAndPump("diagnostics", [&] { return reportsSent == 2; }, 10s);
}

TEST_F(StatusBarMenuTest, ALanguageChangeResendsTheMenuInTheNewLanguageOnly) {
    startRootView();
    // Forgets the calls made at the start, so what is recorded from here on comes from the
    // language change alone.
    tray.calls.clear();
    runTask(AppearanceController::instance().setLocale("ar"));
    ASSERT_TRUE(pumpUntil([&] { return tray.count("setMenu") == 1; }, 2s));
    // The whole list is compared: the status item is not created again and the icon is not sent
    // again, just the menu.
    EXPECT_EQ(tray.methods(), std::vector<std::string>{"setMenu"});
    // The " (off)" is added by lastMenu() for a disabled entry and is not part of the Arabic
    // label.
    EXPECT_EQ(tray.lastMenu()[0], "الحالة: غير متصل (off)");
    EXPECT_EQ(tray.lastMenu()[10], "خروج");
}

}  // namespace
}  // namespace zelvo
