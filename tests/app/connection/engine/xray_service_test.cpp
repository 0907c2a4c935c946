// XrayService over a real in-process channel, answered by a scripted native side, in virtual time.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/connection/tunnel/vless_link_converter.h"
#include "app/connection/conflict/vpn_conflict_exception.h"
#include "app/connection/engine/xray_service.h"
#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/logger.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/app/connection/tunnel_test_settings.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/support/event_loop.h"
#include "tests/support/virtual_time.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;

// The server is a numeric address, so a start with this link needs no lookup for it.
constexpr const char* kLink = "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@198.51.100.7:443?type=tcp&security=none";

// The native side of "zelvo_vpn/macos" as App relies on it, with scripted answers.
class ScriptedNativeVpn {
public:
    // How startVPN is answered. Only yes also moves the reported status to connected; the other
    // three leave it as it was.
    enum class Answer { yes, no, error, never };

    // The handler captures this object, so it must stay where it was built. The channel is
    // declared last and therefore goes away first, before the fields its handler uses.
    explicit ScriptedNativeVpn(std::shared_ptr<BinaryMessenger> hostSide) : channel_("zelvo_vpn/macos", std::move(hostSide)) {
        channel_.setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            // Recorded before any answer is chosen, so counts include calls that fail or are never
            // answered.
            calls.push_back(call);
            if (call.method == "startVPN") {
                switch (start) {
                    // The status changes before the answer goes out, so a status read prompted by
                    // the answer already sees connected.
                    case Answer::yes: status = "connected"; result->success(true); break;
                    case Answer::no: result->success(false); break;
                    case Answer::error: result->error(errorCode, errorMessage, errorDetails); break;
                    // Keeping the result leaves the call open, and the caller has to rely on its
                    // own time limit.
                    case Answer::never: held.push_back(result); break;
                }
            } else if (call.method == "stopVPN") {
                // Returns before the status changes, so a stop without an answer also leaves the
                // tunnel reported as it was.
                if (stopNeverAnswers) {
                    held.push_back(result);
                    return;
                }
                status = "disconnected";
                result->success(true);
            } else if (call.method == "getVPNStatus") {
                // Queued reads come first, one per call, and the plain status takes over once the
                // queue is empty. With "connecting" queued and the status at connected, the first
                // read gives connecting and the second connected. Two markers, <fail> and <never>,
                // stand for an error and for no answer.
                if (!statusReads.empty()) {
                    const std::string next = statusReads.front();
                    statusReads.pop_front();
                    if (next == "<fail>") return result->error("STATUS_ERROR", "boom");
                    if (next == "<never>") return held.push_back(result);
                    return result->success(next);
                }
                result->success(status);
            } else {
                result->notImplemented();
            }
        });
    }

    int count(const std::string& method) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const MethodCall& c) { return c.method == method; }));
    }
    // Searches from the back, so the newest call wins. The pointer goes into the calls vector and
    // is void once another call is recorded or the vector is cleared.
    const MethodCall* last(const std::string& method) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method) return &*it;
        return nullptr;
    }

    Answer start = Answer::yes;
    std::string errorCode;
    std::optional<std::string> errorMessage;
    // Left at its default it stands for an error without details.
    EncodableValue errorDetails;
    bool stopNeverAnswers = false;
    std::string status = "disconnected";
    std::deque<std::string> statusReads;  // overrides `status` one read at a time
    std::vector<MethodCall> calls;
    std::vector<std::shared_ptr<MethodResult>> held;  // calls left unanswered on purpose

private:
    MethodChannel channel_;
};

// Members are destroyed in reverse order, which the order below relies on: the subscription ends
// before the service, and the service goes before the settings it holds by plain pointer and
// before the native side that answers it.
class XrayServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A fresh directory per test keeps saved settings from leaking into the next one.
        settings = std::make_unique<SettingsStore>(std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini")));
        hosts->table["www.example.org"] = {0x5DB8D822u};  // 93.184.216.34
        hosts->table["api.example.org"] = {0x5DB8D823u};
        XrayService::Dependencies d;
        d.messenger = messengers.appSide();
        d.scheduler = scheduler;
        // The clock comes from the scheduler, so timers and time readings move together.
        d.clock = scheduler->clock();
        // A plain pointer without ownership: the store must outlive the service.
        d.settings = settings.get();
        d.tunnel = testing::testTunnelSettings();
        d.hostResolver = hosts;
        d.processes = processes;
        d.internetProbe = probe;
        // Gives 30001, 30002 and so on, so no real port is opened and a moved port can be
        // recognised as one above 30000.
        d.portPicker = [this](bool) { return ++nextPort; };
        service = std::make_unique<XrayService>(std::move(d));
        // Records each published state in order, repeats included. The subscription has to be
        // kept, or the test would see nothing.
        states = service->connectionStates().listen([this](bool s) { published.push_back(s); });
    }

    TunnelConfig linkConfig() const { return VlessLinkConverter(testing::testTunnelSettings()).convert(kLink); }

    // Runs `task` while moving virtual time in 250 ms steps; gives its error (null on success).
    std::exception_ptr drive(QCoro::Task<> task, std::chrono::milliseconds limit = 120s) {
        const auto result = testing::driveInVirtualTime(*scheduler, std::move(task), limit);
        // Virtual time, which moves in steps of 250 ms. Tests with bounds on it allow for that
        // grain.
        elapsed = result.elapsed;
        // ADD_FAILURE and not an ASSERT, which cannot be used in a function that returns a value.
        if (!result.finished) ADD_FAILURE() << "task did not finish in virtual time";
        return result.error;
    }
    // Lets work started without waiting (the stop verification, the probe) run out.
    void settle(std::chrono::milliseconds span = 10s) {
        for (auto t = 0ms; t < span; t += 250ms) {
            scheduler->advance(250ms);
            // Events are drained after every step, so that work woken by one step can set its next
            // timer before time moves on.
            drainEvents();
        }
    }
    static std::string textOf(const std::exception_ptr& error) { return error ? describe(error).textForm : "<none>"; }

    QTemporaryDir dir;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    EngineMessenger messengers;
    ScriptedNativeVpn native{messengers.hostSide()};
    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<testing::FixedHostResolver> hosts = std::make_shared<testing::FixedHostResolver>();
    std::shared_ptr<testing::CannedProcessRunner> processes = std::make_shared<testing::CannedProcessRunner>();
    std::shared_ptr<testing::ScriptedInternetProbe> probe = std::make_shared<testing::ScriptedInternetProbe>();
    int nextPort = 30000;
    std::unique_ptr<XrayService> service;
    std::vector<bool> published;
    Subscription states;
    LogCapture log;
    std::chrono::milliseconds elapsed{0};
};

TEST_F(XrayServiceTest, StartSendsTheSettingsAndPublishesConnected) {
    testing::runTask(settings->setKillSwitch(true));
    // This rule has to turn up as the last of the excluded routes sent below.
    testing::runTask(settings->save(RoutingSettings::bypassIpRules, {"203.0.113.0/24"}));
    testing::runTask(settings->save(RoutingSettings::appBypassMode, std::string("vpnOnlySelected")));
    testing::runTask(settings->save(RoutingSettings::excludedApps, {"com.example.Browser"}));

    EXPECT_EQ(drive(service->startNativeVpn(linkConfig())), nullptr);
    EXPECT_TRUE(service->isNativeActive());
    // One true and no false before it: a start with nothing running does not publish a stop.
    EXPECT_EQ(published, std::vector<bool>{true});
    // After a start the internet check gets 8 seconds; after a stop, in the next test, it gets 3.
    EXPECT_EQ(probe->budgets, std::vector<std::chrono::milliseconds>{8s});

    const MethodCall* call = native.last("startVPN");
    // The arguments are read through this pointer, so the test has to end here if no call was
    // made.
    ASSERT_NE(call, nullptr);
    const EncodableMap& args = *call->arguments.asMap();
    std::vector<std::string> keys;
    for (const auto& [key, value] : args) keys.push_back(*key.asString());
    // Compares names and order, so an added, missing or moved argument fails.
    EXPECT_EQ(keys, (std::vector<std::string>{"configJson", "appBypassPolicy", "killSwitch", "excludedIpv4Routes"}));
    EXPECT_EQ(args.find("killSwitch")->asBool(), true);
    EXPECT_EQ(*args.find("appBypassPolicy"),
              EncodableValue(EncodableMap{{"enabled", true}, {"mode", "vpnOnlySelected"},
                                          {"apps", EncodableList{EncodableValue("com.example.Browser")}}}));
    // The order is fixed too: first the two resolved hosts, then the address from the test
    // settings, then the user's own rule, which is already a range and keeps its /24.
    EXPECT_EQ(*args.find("excludedIpv4Routes"),
              EncodableValue(EncodableList{EncodableValue("93.184.216.34/32"), EncodableValue("93.184.216.35/32"),
                                           EncodableValue("192.0.2.1/32"), EncodableValue("203.0.113.0/24")}));
    // The configuration as prepared: the link's server, the DNS layout, the local ports moved.
    const auto sent = TunnelConfig::parse(*args.find("configJson")->asString());
    EXPECT_EQ(sent["outbounds"][0]["settings"]["vnext"][0]["address"], "198.51.100.7");
    EXPECT_EQ(sent["dns"]["servers"][0]["address"], "9.9.9.9");
    for (const auto& inbound : sent["inbounds"])
        if (inbound.contains("port")) EXPECT_GT(inbound["port"].get<int>(), 30000);
    // The four routes are the ones compared above. The log line gives counts and modes, not the
    // app names or the routes.
    EXPECT_TRUE(log.contains("macOS native VPN start: appMode=vpnOnlySelected, apps=1, excludedIpv4Routes=4, killSwitch=true"));
}

TEST_F(XrayServiceTest, StopPublishesFalseTwiceAndVerifiesTheNetwork) {
    // Nothing is running at this point; a stop still goes through all its steps.
    EXPECT_EQ(drive(service->stopNativeVpn()), nullptr);
    // The verification runs on after the stop has returned, so its own stop call and the probe
    // appear only once time has moved.
    settle();
    EXPECT_EQ(published, (std::vector<bool>{false, false}));
    EXPECT_TRUE(service->userStopRequested());
    EXPECT_EQ(native.count("stopVPN"), 2);  // the stop and the verifier's own
    EXPECT_EQ(probe->budgets, std::vector<std::chrono::milliseconds>{3s});
    EXPECT_FALSE(log.contains("network recovery warning"));

    published.clear();
    EXPECT_EQ(drive(service->stopNativeVpn(false)), nullptr);
    // The argument false does not change what is published.
    EXPECT_EQ(published, (std::vector<bool>{false, false}));
}

TEST_F(XrayServiceTest, AStopQueuedBeforeTheStartBodyCancelsIt) {
    // Starts as an error, so the null check below proves that the start returned normally and not
    // merely that it threw nothing.
    std::exception_ptr startError = std::make_exception_ptr(StateError("not run"));
    bool startDone = false;
    auto startBody = [&]() -> QCoro::Task<> {
        try {
            co_await service->startNativeVpn(linkConfig());
            startError = nullptr;
        } catch (...) {
            startError = std::current_exception();
        }
        startDone = true;
    };
    // Runs up to the first wait inside the start and no further. The stop below is then requested
    // before the start reaches its real work.
    auto startTask = startBody();
    EXPECT_EQ(drive(service->stopNativeVpn()), nullptr);
    EXPECT_TRUE(startDone);
    // A start cancelled by a stop ends quietly; the caller gets no error to show.
    EXPECT_EQ(startError, nullptr);
    EXPECT_EQ(native.count("startVPN"), 0);
    // Both values come from the stop. The cancelled start publishes nothing and rolls nothing
    // back.
    EXPECT_EQ(published, (std::vector<bool>{false, false}));
}

TEST_F(XrayServiceTest, OfTwoQuickStartsOnlyTheSecondRuns) {
    auto firstBody = [&]() -> QCoro::Task<> { co_await service->startNativeVpn(linkConfig()); };
    // Left waiting on purpose, so the second start arrives while this one is still pending. The
    // task is held until the end of the test because its body refers to the fixture.
    auto first = firstBody();
    EXPECT_EQ(drive(service->startBuiltInServer(ServerLocation::Id::france)), nullptr);
    // The first start is overtaken before it calls the native side.
    EXPECT_EQ(native.count("startVPN"), 1);
    const auto sent = TunnelConfig::parse(*native.last("startVPN")->arguments.get("configJson")->asString());
    EXPECT_EQ(sent["outbounds"][0]["settings"]["vnext"][0]["address"], "198.51.100.20");  // the built-in server
    // An ASSERT, because the next line reads through the optional value.
    ASSERT_TRUE(service->builtInLocation());
    EXPECT_EQ(service->builtInLocation()->id, ServerLocation::Id::france);

    // A start with a route configuration stops the running tunnel first and clears the location.
    published.clear();
    EXPECT_EQ(drive(service->startNativeVpn(linkConfig())), nullptr);
    // The two false values come from stopping the running tunnel, the true from the new one.
    EXPECT_EQ(published, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(service->builtInLocation());
}

TEST_F(XrayServiceTest, FailedStartsGiveTheirTextAndRollBack) {
    // A plain false gives a general hint about permissions. A channel error adds its code and
    // message, and its details when there are any; a missing message is replaced by fixed words.
    // The last column is the least virtual time the start takes, which is zero except where the
    // answer never comes.
    const struct {
        const char* name;
        ScriptedNativeVpn::Answer answer;
        std::string code;
        std::optional<std::string> message;
        EncodableValue details;
        std::string text;
        std::chrono::milliseconds elapsed;
    } cases[] = {
        {"answer false", ScriptedNativeVpn::Answer::no, "", {}, {},
         "Bad state: Не удалось запустить VPN через системное расширение. Проверьте разрешения VPN в настройках системы.", 0ms},
        {"channel error with details", ScriptedNativeVpn::Answer::error, "START_STATUS_ERROR",
         "VPN did not reach connected state", EncodableValue(EncodableMap{{"status", "disconnected"}}),
         "Bad state: Не удалось запустить системный VPN [START_STATUS_ERROR]: VPN did not reach connected state | "
         "details: {status: disconnected}", 0ms},
        {"channel error without message", ScriptedNativeVpn::Answer::error, "LOAD_ERROR", std::nullopt, {},
         "Bad state: Не удалось запустить системный VPN [LOAD_ERROR]: неизвестная ошибка", 0ms},
        {"no answer in 35 s", ScriptedNativeVpn::Answer::never, "", {}, {},
         "TimeoutException after 0:00:35.000000: Не удалось подготовить VPN за 35 секунд. Интернет восстановлен, "
         "попробуйте ещё раз.", 35000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        native.start = c.answer;
        native.errorCode = c.code;
        native.errorMessage = c.message;
        native.errorDetails = c.details;
        // Stop calls are counted per row, so those of the previous row must not remain.
        native.calls.clear();
        published.clear();
        const auto error = drive(service->startNativeVpn(linkConfig()));
        EXPECT_EQ(textOf(error), c.text);
        EXPECT_GE(elapsed, c.elapsed);
        // Up to a second above the expected time is accepted because virtual time moves in steps.
        // For the last row that is 35 s up to but not including 36 s.
        EXPECT_LT(elapsed, c.elapsed + 1s);
        // Rolled back twice: by the tunnel start and again by the start operation.
        EXPECT_EQ(published, (std::vector<bool>{false, false}));
        EXPECT_FALSE(service->isNativeActive());
        // Both rollbacks start a verification that runs on in the background; it has to end before
        // the stops are counted and before the next row begins.
        settle();
        // Each rollback makes one stop call and its verification another: 2 times 2.
        EXPECT_EQ(native.count("stopVPN"), 4);  // two rollbacks, each verified
    }
}

TEST_F(XrayServiceTest, ATunnelNotConnectedInFourSecondsIsStopped) {
    // The native start itself succeeds and sets the status to connected. The queue has to outlast
    // all polls within the four seconds, or a read would fall through to that status and the start
    // would succeed.
    native.statusReads.assign(40, "connecting");
    const auto error = drive(service->startNativeVpn(linkConfig()));
    EXPECT_EQ(textOf(error), "Bad state: macOS VPN не перешёл в connected после запуска. Статус: connecting");
    EXPECT_GE(elapsed, 4s);
    // Four seconds of waiting plus the grain of the time steps.
    EXPECT_LT(elapsed, 5s);
    // A lower bound, since the verifications have not been given time to finish here.
    EXPECT_GE(native.count("stopVPN"), 2);
    EXPECT_EQ(published, (std::vector<bool>{false, false}));
}

TEST_F(XrayServiceTest, ConnectedIgnoresCaseAndSpaces) {
    // The first read is not enough, so the start has to poll again; the second counts despite its
    // capital letter and spaces.
    native.statusReads = {"connecting", " Connected "};
    EXPECT_EQ(drive(service->startNativeVpn(linkConfig())), nullptr);
    EXPECT_TRUE(service->isNativeActive());
    for (const char* yes : {"connected", " CONNECTED\n", "Connected"}) EXPECT_TRUE(XrayService::isConnectedStatus(yes));
    // After trimming and lowering case the whole word must match. The word inside "disconnected"
    // or with a trailing mark does not count.
    for (const char* no : {"connecting", "", "disconnected", "connected!"}) EXPECT_FALSE(XrayService::isConnectedStatus(no));
}

TEST_F(XrayServiceTest, InvalidConfigurationIsRolledBackOnce) {
    // Well-formed JSON without any outbound: it parses, and the start rejects it later, while
    // preparing the configuration.
    const auto error = drive(service->startNativeVpn(TunnelConfig::parse(R"({"inbounds":[],"outbounds":[]})")));
    EXPECT_EQ(describe(error).typeName, "FormatException");
    EXPECT_EQ(native.count("startVPN"), 0);
    // One rollback and not two, because the start fails before the tunnel start that would roll
    // back on its own.
    EXPECT_EQ(published, std::vector<bool>{false});
}

TEST_F(XrayServiceTest, AConflictEndsTheStartWithoutRollback) {
    processes->results[VpnConflictCheck::kNetstatPath] = testing::ranWith("default link#22 UCSg utun4\n");
    // An empty output of a program that ran, so there are no resolvers and the conflict comes from
    // the route alone.
    processes->results[VpnConflictCheck::kScutilPath] = testing::ranWith("");
    const auto error = drive(service->startNativeVpn(linkConfig()));
    EXPECT_TRUE(isVpnConflictError(error));
    EXPECT_NE(textOf(error).find("0.0.0.0/0 via utun4 overlaps Zelvo server route 198.51.100.7/32"), std::string::npos);
    // The native side is not called at all, not even to stop. The other VPN is left alone and
    // there is no tunnel of our own to undo.
    EXPECT_EQ(native.calls.size(), 0u);
    // No state is published either, as nothing changed.
    EXPECT_TRUE(published.empty());
    // The pre-check knows no servers: the same table passes.
    EXPECT_EQ(drive(service->ensureNoConflictingVpn()), nullptr);
}

TEST_F(XrayServiceTest, DisconnectVerificationWarnings) {
    // Polling goes on while the status is connecting or disconnecting and ends at disconnected or
    // unknown. That is why the last row lists two statuses and the two before it just one. A
    // tunnel that never leaves disconnecting is given up after eight polls.
    const struct {
        const char* name;
        std::vector<std::string> statuses;
        std::vector<std::string> probeFailures;
        std::string warning;
    } cases[] = {
        {"still disconnecting after eight polls", std::vector<std::string>(8, "disconnecting"), {},
         "vpn_still_active; statuses=[disconnecting, disconnecting, disconnecting, disconnecting, disconnecting, "
         "disconnecting, disconnecting, disconnecting]"},
        // An unreachable internet makes the statuses show in the warning.
        {"a status failure counts as unknown", {"<fail>"}, {"offline"}, "internet_unreachable; statuses=[unknown]"},
        {"a late status counts as unknown", {"<never>"}, {"offline"}, "internet_unreachable; statuses=[unknown]"},
        {"unreachable internet", {"connecting", "disconnected"}, {"offline"}, "internet_unreachable; statuses=[connecting, disconnected]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Replaces the whole queue, so reads left over from an earlier row cannot leak into this
        // one.
        native.statusReads.assign(c.statuses.begin(), c.statuses.end());
        probe->failures.assign(c.probeFailures.begin(), c.probeFailures.end());
        EXPECT_EQ(drive(service->stopNativeVpn()), nullptr);
        // Longer than the default, to give the row with eight polls time to reach its warning.
        settle(12s);
        if (c.warning.empty()) {
            EXPECT_FALSE(log.contains("network recovery warning"));
        } else {
            // The closing bracket in the expected text also fixes how many polls were made.
            EXPECT_TRUE(log.contains("⚠️ macOS VPN stop completed with network recovery warning: " + c.warning));
        }
    }
}

TEST_F(XrayServiceTest, StatusQueriesAreMappedAndBounded) {
    // The four queries below take these in turn: an empty status reads as unknown, a failed call
    // as error, a call without an answer as unknown, and a status with no special meaning is
    // passed on unchanged.
    native.statusReads = {"", "<fail>", "<never>", "reasserting"};
    EXPECT_EQ(testing::runTask(service->queryNativeStatus()), "unknown");
    EXPECT_EQ(testing::runTask(service->queryNativeStatus()), "error");
    std::string status;
    // Stores the value in a local because drive takes a task without a result.
    auto bounded = [&]() -> QCoro::Task<> { status = co_await service->queryNativeStatus(); };
    EXPECT_EQ(drive(bounded()), nullptr);
    EXPECT_EQ(status, "unknown");  // too late to tell, not a failure
    // Exactly the limit of one query, which is a multiple of the 250 ms step.
    EXPECT_EQ(elapsed, 2s);
    EXPECT_EQ(testing::runTask(service->queryNativeStatus()), "reasserting");
}

TEST_F(XrayServiceTest, RefreshPublishesOnlyKnownChanges) {
    bool active = false;
    // Asks the native side and gives back whether the tunnel counts as active afterwards.
    auto refresh = [&]() -> QCoro::Task<> { active = co_await service->refreshNativeStatus(); };
    // The rows build on each other and cannot be reordered: each starts from the state the one
    // before it left. An error turns an active tunnel to inactive, while a missing answer keeps
    // the last known state. Publishing happens on a change alone.
    const struct {
        const char* status;
        bool active;
        std::vector<bool> published;  // all published so far
    } steps[] = {
        {"connected", true, {true}},
        {"connected", true, {true}},  // no change, nothing new
        {"<never>", true, {true}},    // a slow native side is no dropped connection
        {"connected", true, {true}},  // the next refresh asks again
        {"<fail>", false, {true, false}},
        {"connected", true, {true, false, true}},
        {"disconnected", false, {true, false, true, false}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        // One queued read per refresh; a second read in the same refresh would get the plain
        // status, disconnected, instead.
        native.statusReads = {step.status};
        EXPECT_EQ(drive(refresh()), nullptr);
        // Lets publications that are still queued reach the listener before the list is compared.
        drainEvents();
        EXPECT_EQ(active, step.active);
        EXPECT_EQ(service->isNativeActive(), step.active);
        EXPECT_EQ(published, step.published);
    }
    // One read for each of the seven rows: the unanswered one is neither repeated nor blocks the
    // next.
    EXPECT_EQ(native.count("getVPNStatus"), 7);
}

TEST_F(XrayServiceTest, QuitDoesNotWaitForeverForTheNativeSide) {
    native.stopNeverAnswers = true;
    EXPECT_EQ(drive(service->shutdownForQuit()), nullptr);
    // The whole quit is bounded by 15 seconds of virtual time when the stop gets no answer.
    EXPECT_EQ(elapsed, 15s);
    // The tunnel is published as inactive once, even though the native side never confirmed it.
    EXPECT_EQ(published, std::vector<bool>{false});
    EXPECT_TRUE(log.contains("⚠️ Native VPN quit stop failed:"));
    // The closing message follows in spite of the failed stop, so quitting goes on.
    EXPECT_TRUE(log.contains("✅ VPN shutdown complete; app can exit"));
}

TEST_F(XrayServiceTest, MarkUserStopEmitsAndAStartClearsTheFlag) {
    int stops = 0;
    // Must stay alive for the rest of the test, as the counter is fed through it.
    Subscription s = service->userStops().listen([&](const XrayService::Event&) { ++stops; });
    service->markUserStop();
    // Gives a queued event the chance to arrive before it is counted.
    drainEvents();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(service->userStopRequested());
    EXPECT_EQ(drive(service->startNativeVpn(linkConfig())), nullptr);
    // A new start clears the mark of an earlier stop, so the flag speaks of the current session
    // alone.
    EXPECT_FALSE(service->userStopRequested());
}

TEST_F(XrayServiceTest, LogsOfAStartAndStopHoldNoConfiguration) {
    // The server by address and by name; the conflict check resolves the name to the same address.
    constexpr const char* kNamedLink =
        "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@vpn.example.net:443?type=tcp&security=none";
    hosts->table["vpn.example.net"] = {0xC6336407u};  // 198.51.100.7
    // Both programs answer with empty output, so the conflict check runs to its end, including the
    // lookup of the server name, and finds nothing.
    processes->results[VpnConflictCheck::kNetstatPath] = testing::ranWith("");
    processes->results[VpnConflictCheck::kScutilPath] = testing::ranWith("");
    const auto secrets = testing::testTunnelSettings();
    // The named link must come last: the lookup check after the loop reads what this final pass
    // left behind.
    for (const std::string link : {kLink, kNamedLink}) {
        SCOPED_TRACE(link);
        log.clear();
        // Cleared for each link, so the names found at the end belong to the last one.
        hosts->lookups.clear();
        const TunnelConfig config = VlessLinkConverter(secrets).convert(link);
        EXPECT_EQ(drive(service->startNativeVpn(config)), nullptr);
        EXPECT_EQ(drive(service->stopNativeVpn()), nullptr);
        // The verification after a stop also writes to the log, so it has to finish before the
        // lines are searched.
        settle();
        for (const auto& line : log.lines()) {
            // Besides the link, its id and its server, this looks for the local password and for
            // two words that would give away a logged link or configuration.
            for (const std::string& secret : {link, std::string("0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19"),
                                              std::string("198.51.100.7"), std::string("vpn.example.net"),
                                              secrets.localInboundPassword, std::string("vless"), std::string("outbounds")})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        // Shows that the start did write to the log, so the search above was not run over an empty
        // one.
        EXPECT_TRUE(log.contains("🚀 Starting macOS native VPN"));
    }
    // The name was really looked up, so its silence in the log is not for want of a lookup.
    EXPECT_NE(std::find(hosts->lookups.begin(), hosts->lookups.end(), "vpn.example.net"), hosts->lookups.end());
}

}  // namespace
}  // namespace zelvo
