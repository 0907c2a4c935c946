// The home screen's routing choices: loaded from the stored keys, changed by the handlers in their
// order of state update, writes and restart, and applied to a running tunnel by stopping it and
// connecting again, over the real VPN channel on the simulated system VPN in virtual time.
#include <gtest/gtest.h>

#include "app/routing/routing_settings.h"
#include "engine/async/shared_future.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

using P = ConnectionPhase;
using Strings = std::vector<std::string>;

// The stored routing keys, written as a user's earlier choices.
struct StoredChoices {
    // The tests fill this struct by position, so the field order is part of its meaning. Five
    // neighbouring fields share one type, so a field moved or inserted among them would still
    // compile and shift values silently.
    Strings countries;
    Strings domains;
    Strings ipRules;
    Strings serviceIds;
    Strings apps;
    // With this default, `store({})` writes "disabled" and five empty lists, which gives a test a
    // known starting point with per-app routing off.
    std::string mode = "disabled";
};

// Every source of interest appends to the one `events` list: state updates, routing key writes,
// sheet openings and stops. A test can therefore compare the order between sources, which separate
// counters would lose.
class HomeRoutingTest : public HomeFixture {
protected:
    // The hooks are installed here, before a test calls `createState()`, so the screen is built
    // with them in place. They capture the fixture and write into its members.
    void SetUp() override {
        HomeFixture::SetUp();
        // Writes to other preference keys are dropped, so the exact event lists in the tests do
        // not depend on what else is stored along the way.
        preferences->onWrite = [this](const std::string& key) {
            if (isRoutingKey(key)) events.push_back("write:" + key);
        };
        // A coroutine lambda reads its captures through the closure, also after it resumes. The
        // closure must therefore outlive a held stop, because `xray` is reached through `this`
        // after the wait.
        stopVpn = [this](bool userInitiated) -> QCoro::Task<> {
            events.push_back(userInitiated ? "stop:user" : "stop:other");
            // The stop is recorded before this check, so a held stop counts as requested. The flag
            // is read once per stop: clearing it lets later stops through but does not release one
            // already waiting, which needs its completer in `heldStops` set.
            if (hangStops) {
                Completer<void> held;
                heldStops.push_back(held);
                co_await held.future();
            }
            auto stop = xray->stopNativeVpn(userInitiated);
            co_await std::move(stop);
        };
        adjustDependencies = [this](HomePageDependencies& d) {
            // Stands in for the sheet: it records what the sheet was opened with, hands a
            // completer to the test and waits. A result means Save, and an empty optional means
            // the sheet was dismissed.
            d.sheets.editExceptions = [this](ExceptionsSheetValues values) -> QCoro::Task<std::optional<ExceptionsSheetResult>> {
                events.push_back("sheet");
                sheetOpenedWith.push_back(std::move(values));
                Completer<std::optional<ExceptionsSheetResult>> closed;
                sheetClosed = closed;
                // After the wait the coroutine uses its own local completer and none of its
                // captures. That matters to the test that destroys the screen with the sheet still
                // open and answers it afterwards.
                co_return co_await closed.future();
            };
        };
    }

    // Compares by content with a fixed list of the six routing keys. A routing key missing from
    // this list would vanish from `events`, and a test expecting no writes would then pass
    // wrongly.
    static bool isRoutingKey(const std::string& key) {
        for (const auto* k : {"app_bypass_mode", "excluded_apps", "bypass_service_ids", "bypass_domains", "bypass_ip_rules",
                              "bypass_countries"})
            if (key == k) return true;
        return false;
    }

    // Writes all six keys whatever they held, so nothing of an earlier case survives. A field left
    // out of `c` is stored as an empty list and not left as it was. These writes reach `events`
    // too, so callers clear it afterwards.
    void store(const StoredChoices& c) {
        runTask(settings->save(RoutingSettings::bypassCountries, c.countries));
        runTask(settings->save(RoutingSettings::bypassDomains, c.domains));
        runTask(settings->save(RoutingSettings::bypassIpRules, c.ipRules));
        runTask(settings->save(RoutingSettings::bypassServiceIds, c.serviceIds));
        runTask(settings->save(RoutingSettings::excludedApps, c.apps));
        runTask(settings->save(RoutingSettings::appBypassMode, c.mode));
    }
    // Stores `c` and loads it into the state, then records from here on.
    void storeAndLoad(const StoredChoices& c) {
        store(c);
        EXPECT_EQ(finish(state->loadBypassExceptions()), nullptr);
        EXPECT_EQ(finish(state->loadAppBypassSettings()), nullptr);
        // Cleared after the loads, not before: in a table test the subscription of the previous
        // case is still listening while they run, and the six writes have been recorded as well.
        // The new subscription comes last, so the recorded "state" entries belong to the action
        // under test.
        events.clear();
        routingSeen = state->routingSettings().subscribe([this](const HomeRoutingSettings&) { events.push_back("state"); });
    }
    // Reads the choices back through the settings and not from the screen's state, so a test can
    // check the two separately. The loads stand in the field order of `StoredChoices`.
    StoredChoices stored() {
        return {runTask(settings->load(RoutingSettings::bypassCountries)),
                runTask(settings->load(RoutingSettings::bypassDomains)),
                runTask(settings->load(RoutingSettings::bypassIpRules)),
                runTask(settings->load(RoutingSettings::bypassServiceIds)),
                runTask(settings->load(RoutingSettings::excludedApps)),
                runTask(settings->load(RoutingSettings::appBypassMode))};
    }
    // Starts `task` and runs until the exceptions sheet is open.
    void openSheet(QCoro::Task<>& running, QCoro::Task<> task) {
        // The task goes into the caller's variable because it is still suspended when this helper
        // returns; the caller answers the sheet and then finishes it. The helper returns void
        // because the ASSERT macros require that.
        running = std::move(task);
        // A completer that was already answered belongs to an earlier sheet, so having one is not
        // enough: it must also be unanswered.
        ASSERT_TRUE(run([&] { return sheetClosed.has_value() && !sheetClosed->isDone(); }));
    }
    // Checks both the screen's phase and the status in the simulated system, so a test does not go
    // on from a screen that merely claims to be connected. A failed ASSERT leaves this helper, not
    // the calling test.
    void connectNow() {
        ASSERT_EQ(finish(state->connect(false)), nullptr);
        ASSERT_EQ(state->connectionState().phase, P::connected);
        ASSERT_EQ(packetTunnelStatus(), "connected");
    }
    // Picks the saved configuration by the packet tunnel's bundle identifier and returns a copy,
    // so a result taken before a reconnect still shows the old values afterwards. Gives nothing
    // when no such configuration is saved.
    std::optional<EncodableMap> packetTunnelConfiguration() const {
        for (const auto& c : vpn->saved(VpnManagerKind::tunnelProvider)) {
            const auto* p = tunnelProtocol(c);
            if (p && p->providerBundleIdentifier == VpnChannel::kPacketTunnelBundleIdentifier) return p->providerConfiguration;
        }
        return std::nullopt;
    }
    // Counts the stops not marked as the user's since `events` was last cleared. Tests compare the
    // count before and after an action.
    int otherStops() const { return static_cast<int>(std::count(events.begin(), events.end(), "stop:other")); }

    std::vector<std::string> events;
    Subscription routingSeen;
    std::vector<ExceptionsSheetValues> sheetOpenedWith;
    std::optional<Completer<std::optional<ExceptionsSheetResult>>> sheetClosed;
    bool hangStops = false;
    std::vector<Completer<void>> heldStops;
};

// Lets EXPECT_EQ compare what is stored with what a case expects. The order of a list and the
// letter case of its entries count: {"ru", "cn"} differs from {"cn", "ru"}. A new field must be
// added here, or differences in it go unnoticed.
bool operator==(const StoredChoices& a, const StoredChoices& b) {
    return a.countries == b.countries && a.domains == b.domains && a.ipRules == b.ipRules && a.serviceIds == b.serviceIds &&
           a.apps == b.apps && a.mode == b.mode;
}

TEST_F(HomeRoutingTest, TheScreenStartsWithTheStoredChoicesAsStored) {
    // Invalid rules and identifiers stay (the card counts them); only the service ids are cleaned, in
    // the order they were stored, and a chosen mode stays without applications.
    store({{"ru", "cn"}, {"example.com", "not a domain"}, {"2001:db8::/32", "10.0.0.0/8"}, {" AI ", "nope", "telegram", "ai"},
           {}, "vpnOnlySelected"});
    // Drops the six writes of the setup, so that anything found in `events` at the end was written
    // by the loading itself.
    events.clear();
    createState();
    ASSERT_TRUE(run([&] { return state->routing().appBypassMode == AppBypassMode::vpnOnlySelected; }));
    // The service ids show the cleaning: " AI " is trimmed and lowered to "ai", "nope" is dropped,
    // "telegram" stays, and the last "ai" repeats the first, which leaves {"ai", "telegram"}. The
    // other lists must come through untouched.
    EXPECT_EQ(state->routing(), (HomeRoutingSettings{{"ru", "cn"},
                                                     {"example.com", "not a domain"},
                                                     {"2001:db8::/32", "10.0.0.0/8"},
                                                     {"ai", "telegram"},
                                                     {},
                                                     AppBypassMode::vpnOnlySelected}));
    // Loading wrote nothing back.
    EXPECT_TRUE(events.empty());

    // An unknown mode text reads as disabled. The state held vpnOnlySelected until now, so the
    // check below sees a real change and not a value left over. The invalid application id is
    // kept, as the domains and rules were.
    store({{}, {}, {}, {}, {"com.example.mail", "not an id!"}, "something else"});
    EXPECT_EQ(finish(state->loadAppBypassSettings()), nullptr);
    EXPECT_EQ(state->routing().selectedAppIds, (Strings{"com.example.mail", "not an id!"}));
    EXPECT_EQ(state->routing().appBypassMode, AppBypassMode::disabled);
}

TEST_F(HomeRoutingTest, EachHandlerUpdatesTheStateAndWritesItsKeysInItsOrder) {
    createState();
    using Result = ExceptionsSheetResult;
    // The application ids are in mixed case on purpose, so the cases can tell an exact match from
    // one that ignores case. The mode is a chosen one, so "the mode stays" differs visibly from
    // falling back to disabled.
    const StoredChoices base{{"ru", "cn"}, {"example.com"}, {"10.0.0.0/8"}, {"telegram"}, {"Com.Example.Mail", "org.example.Notes"},
                             "vpnOnlySelected"};
    struct Case {
        std::string name;
        StoredChoices before;
        std::function<QCoro::Task<>(HomePageState&)> action;
        std::optional<Result> sheetAnswer;  // for editExceptions: Save with this, else dismissed
        std::vector<std::string> events;
        StoredChoices after;
    };
    StoredChoices disabled = base;
    disabled.mode = "disabled";
    // Takes the choices by value, so each case derives its expectation from `base` or `disabled`
    // without changing them for the next.
    auto with = [](StoredChoices c, auto change) {
        change(c);
        return c;
    };
    const Case cases[] = {
        {"picked apps: a disabled mode becomes bypassSelected, invalid and repeated ids go", disabled,
         [](HomePageState& s) { return s.applySelectedApps({" org.example.Notes ", "not an id!", "ORG.EXAMPLE.NOTES"}); }, {},
         {"state", "write:excluded_apps", "write:app_bypass_mode"},
         with(disabled, [](StoredChoices& c) { c.apps = {"org.example.Notes"};
             // Of the three picks, " org.example.Notes " is trimmed and kept, "not an id!" is
             // dropped, and "ORG.EXAMPLE.NOTES" repeats the first apart from case. One id is left,
             // in the spelling that came first.
             c.mode = "bypassSelected"; })},
        {"no apps picked: the mode stays", base, [](HomePageState& s) { return s.applySelectedApps({}); }, {},
         {"state", "write:excluded_apps", "write:app_bypass_mode"}, with(base, [](StoredChoices& c) { c.apps = {}; })},
        {"remove: the mode stays", base, [](HomePageState& s) { return s.removeSelectedApp("org.example.Notes"); }, {},
         {"state", "write:excluded_apps", "write:app_bypass_mode"},
         with(base, [](StoredChoices& c) { c.apps = {"Com.Example.Mail"}; })},
        // The list is the same, so the state's update tells nobody; the keys are written all the same.
        {"remove: another spelling removes nothing", base,
         [](HomePageState& s) { return s.removeSelectedApp("com.example.mail"); }, {},
         {"write:excluded_apps", "write:app_bypass_mode"}, base},
        {"mode selector", disabled, [](HomePageState& s) { return s.setAppBypassMode(AppBypassMode::vpnOnlySelected); }, {},
         {"state", "write:app_bypass_mode"}, with(disabled, [](StoredChoices& c) { c.mode = "vpnOnlySelected"; })},
        {"mode selector off: the selection stays", base, [](HomePageState& s) { return s.setAppBypassMode(AppBypassMode::disabled); },
         {}, {"state", "write:app_bypass_mode"}, disabled},
        {"switch on from disabled", disabled, [](HomePageState& s) { return s.setPerAppRoutingEnabled(true); }, {},
         {"state", "write:app_bypass_mode"}, with(disabled, [](StoredChoices& c) { c.mode = "bypassSelected"; })},
        // The state already holds the mode, so its update tells nobody.
        {"switch on keeps a chosen mode", base, [](HomePageState& s) { return s.setPerAppRoutingEnabled(true); }, {},
         {"write:app_bypass_mode"}, base},
        {"region chip added at the end", base, [](HomePageState& s) { return s.toggleDirectRegion("ir"); }, {},
         {"state", "write:bypass_countries"}, with(base, [](StoredChoices& c) { c.countries = {"ru", "cn", "ir"}; })},
        {"last region chip removed", with(base, [](StoredChoices& c) { c.countries = {"cn"}; }),
         [](HomePageState& s) { return s.toggleDirectRegion("cn"); }, {}, {"state", "write:bypass_countries"},
         with(base, [](StoredChoices& c) { c.countries = {}; })},
        {"exceptions saved: the four writes come before the state", base, [](HomePageState& s) { return s.editExceptions(); },
         Result{{"ir"}, {"example.org", "bad domain"}, {"192.0.2.0/24", "2001:db8::/32"}, {"ai", "telegram"}},
         {"sheet", "write:bypass_countries", "write:bypass_domains", "write:bypass_ip_rules", "write:bypass_service_ids", "state"},
         with(base, [](StoredChoices& c) {
             // The result replaces the four lists whole and is stored as the sheet gave it: "bad
             // domain" is kept. The applications and the mode are no part of the sheet and stay as
             // in `base`.
             c.countries = {"ir"};
             c.domains = {"example.org", "bad domain"};
             c.ipRules = {"192.0.2.0/24", "2001:db8::/32"};
             c.serviceIds = {"ai", "telegram"};
         })},
        {"exceptions sheet dismissed", base, [](HomePageState& s) { return s.editExceptions(); }, std::nullopt, {"sheet"}, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeAndLoad(c.before);
        // Without the reset, the completer of an earlier case would satisfy the wait below before
        // the new sheet has opened.
        sheetClosed.reset();
        QCoro::Task<> running = c.action(*state);
        // The result is ignored because most actions open no sheet; for them this just runs up to
        // a second of virtual time. If a sheet opened, it is answered next, since the task could
        // not finish otherwise.
        run([&] { return sheetClosed.has_value(); }, 1s);
        if (sheetClosed) sheetClosed->setValue(c.sheetAnswer);
        EXPECT_EQ(finish(std::move(running)), nullptr);
        // Compared as a whole list after the task has ended, so an additional write, a repeated
        // state update or an unexpected stop fails the case as much as a missing one.
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(stored(), c.after);
        // What the screen holds is what was stored; the service ids as the sheet gave them.
        const HomeRoutingSettings& r = state->routing();
        EXPECT_EQ(r.bypassCountries, c.after.countries);
        EXPECT_EQ(r.bypassDomains, c.after.domains);
        EXPECT_EQ(r.bypassIpRules, c.after.ipRules);
        EXPECT_EQ(r.bypassServiceIds, c.after.serviceIds);
        EXPECT_EQ(r.selectedAppIds, c.after.apps);
        EXPECT_EQ(appBypassModeName(r.appBypassMode), c.after.mode);
    }
    // The sheet opened on copies of the choices, one rule per line.
    ASSERT_FALSE(sheetOpenedWith.empty());
    // The first recorded opening comes from the "exceptions saved" case, which starts from `base`.
    // Domains and rules reach the sheet as text, while countries and service ids stay lists.
    EXPECT_EQ(sheetOpenedWith[0], (ExceptionsSheetValues{{"ru", "cn"}, {"telegram"}, "example.com", "10.0.0.0/8"}));
    // Nothing was connected, so nothing was stopped or started.
    EXPECT_EQ(state->connectionState().phase, P::disconnected);
}

// The next connection reads the store: a write that fails is told to the user, and the card goes back
// to what the store holds.
TEST_F(HomeRoutingTest, AFailedWriteIsToldAndTheCardKeepsWhatIsStored) {
    createState();
    const StoredChoices base{{"ru"}, {"example.com"}, {"10.0.0.0/8"}, {"telegram"}, {"com.example.mail"}, "bypassSelected"};
    struct Case {
        std::string name;
        std::string refused;
        std::function<QCoro::Task<>(HomePageState&)> action;
        std::optional<ExceptionsSheetResult> sheetAnswer;
        StoredChoices after;
    };
    // Each case expects `base` again. With the domains refused, the countries are already written
    // as {"cn"} and must return to {"ru"}; with the service ids refused, three keys have to be put
    // back.
    const Case cases[] = {
        {"remove an app", "excluded_apps", [](HomePageState& s) { return s.removeSelectedApp("com.example.mail"); }, {}, base},
        {"mode selector", "app_bypass_mode", [](HomePageState& s) { return s.setAppBypassMode(AppBypassMode::vpnOnlySelected); },
         {}, base},
        {"region chip", "bypass_countries", [](HomePageState& s) { return s.toggleDirectRegion("cn"); }, {}, base},
        // The exceptions are saved all four or none: the keys written before the refused one get back
        // what they held.
        {"exceptions saved, the domains refused", "bypass_domains", [](HomePageState& s) { return s.editExceptions(); },
         ExceptionsSheetResult{{"cn"}, {"example.org"}, {"192.0.2.0/24"}, {"ai"}}, base},
        {"exceptions saved, the last key refused", "bypass_service_ids", [](HomePageState& s) { return s.editExceptions(); },
         ExceptionsSheetResult{{"cn"}, {"example.org"}, {"192.0.2.0/24"}, {"ai"}}, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pass(21s);  // past the repeat window of the previous case's notice
        // The refusal of the previous case must be lifted before `storeAndLoad`, which writes the
        // same keys. The new refusal is set after the load, so it meets the action and not the
        // setup.
        preferences->refused.clear();
        storeAndLoad(base);
        shownNotices.clear();
        sheetClosed.reset();
        preferences->refused = {c.refused};
        QCoro::Task<> running = c.action(*state);
        run([&] { return sheetClosed.has_value(); }, 1s);
        if (sheetClosed) sheetClosed->setValue(c.sheetAnswer);
        EXPECT_EQ(finish(std::move(running)), nullptr);
        EXPECT_EQ(stored(), c.after);
        const HomeRoutingSettings& r = state->routing();
        EXPECT_EQ(r.bypassCountries, c.after.countries);
        EXPECT_EQ(r.bypassDomains, c.after.domains);
        EXPECT_EQ(r.bypassIpRules, c.after.ipRules);
        EXPECT_EQ(r.bypassServiceIds, c.after.serviceIds);
        EXPECT_EQ(r.selectedAppIds, c.after.apps);
        EXPECT_EQ(appBypassModeName(r.appBypassMode), c.after.mode);
        // One notice for the whole action, also when several keys were written and put back.
        ASSERT_EQ(shownNotices.size(), 1u);
        EXPECT_EQ(shownNotices[0].text, "Could not save the routing settings. Try again.");
        EXPECT_EQ(shownNotices[0].kind, HomeNotice::Kind::error);
    }
}

// The cases share one screen and build on each other: the second connects, the third needs that
// connection to hold a stop open, and the fourth releases it. They cannot be reordered or run
// alone.
TEST_F(HomeRoutingTest, TheRestartActsOnlyWhenConnectedIdleAndWithALocation) {
    createState();
    storeAndLoad({});
    struct Case {
        std::string name;
        std::function<void()> arrange;
        bool restarts;
    };
    // Declared outside the cases because the third starts this disconnect and the fourth finishes
    // it; a local variable would not live long enough.
    QCoro::Task<> disconnecting;
    const Case cases[] = {
        {"disconnected", [] {}, false},
        {"connected", [&] { connectNow(); }, true},
        {"connected, a stop in progress",
         [&] {
             hangStops = true;
             disconnecting = state->disconnect();
             // Waits until the disconnect is under way. With the stop held, the screen is busy and
             // still connected, so it is the busy state, and not a lost connection, that must keep
             // the restart from acting.
             ASSERT_TRUE(run([&] { return state->busy(); }));
             ASSERT_TRUE(state->connected());
         },
         false},
        {"connected, no location",
         [&] {
             hangStops = false;
             for (auto& held : heldStops) held.setValue();
             EXPECT_EQ(finish(std::move(disconnecting)), nullptr);
             connectNow();
             // The empty reply makes the reload below leave no selected location while the tunnel
             // stays up, which separates this condition from the other two.
             api.backend.enqueue<GetServersListResponse>(kXrayServer, "GetServersList", GetServersListResponse());
             EXPECT_EQ(finish(state->loadServers(false)), nullptr);
             ASSERT_FALSE(state->selectedServer());
             ASSERT_TRUE(state->connected());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Taken after `arrange`, as is the clearing of `history`, so the stops and phases of the
        // preparation are not counted as the restart's.
        const int stopsBefore = otherStops();
        history.clear();
        EXPECT_EQ(finish(state->restartVpnForRoutingChange()), nullptr);
        EXPECT_EQ(otherStops() - stopsBefore, c.restarts ? 1 : 0);
        if (c.restarts) {
            // The restart shows connecting first, while the old tunnel is still being stopped. The
            // disconnected in the middle marks the end of that session, and the second connecting
            // belongs to the new one.
            EXPECT_EQ(phases(), (std::vector<P>{P::connecting, P::disconnected, P::connecting, P::connected}));
            EXPECT_EQ(state->statusNote(), "Connected");
            // Connected again as an automatic reconnect, not as the user's connect.
            EXPECT_TRUE(log.contains("disconnected -> connecting on connect started: automatic connect"));
            EXPECT_FALSE(state->userDisconnected());
        } else {
            EXPECT_TRUE(history.empty());
        }
    }
}

TEST_F(HomeRoutingTest, ControlsThatCheckTheConnectionRefuseWhileConnected) {
    createState();
    storeAndLoad({{"ru"}, {}, {}, {}, {}, "disabled"});
    connectNow();
    // Connecting comes before this, so what follows in `events` can come only from the two refused
    // controls. Neither may touch the state or write a key.
    events.clear();
    EXPECT_EQ(finish(state->setPerAppRoutingEnabled(true)), nullptr);
    EXPECT_EQ(finish(state->toggleDirectRegion("ru")), nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(state->routing().appBypassMode, AppBypassMode::disabled);
    EXPECT_EQ(state->routing().bypassCountries, (Strings{"ru"}));
    // Two refusals leave a single notice, with the text about app rules.
    ASSERT_EQ(shownNotices.size(), 1u);
    EXPECT_EQ(shownNotices[0].text, "Disconnect to change app rules.");
    EXPECT_EQ(shownNotices[0].kind, HomeNotice::Kind::error);
    EXPECT_EQ(state->connectionState().phase, P::connected);
}

TEST_F(HomeRoutingTest, ExceptionsSavedAfterTheTunnelCameUpReachTheEngineThroughAReconnect) {
    createState();
    storeAndLoad({});
    // The sheet is open when the tunnel comes up (the status-bar menu, say).
    QCoro::Task<> editing;
    // The order matters: the sheet is opened while disconnected and answered once the tunnel is
    // up, so the save has to deal with a connection that did not exist when editing began.
    openSheet(editing, state->editExceptions());
    connectNow();
    const auto before = packetTunnelConfiguration();
    ASSERT_TRUE(before);
    const auto routesBefore = *before->find("excludedIpv4Routes");
    // Establishes that the range is not among the routes anyway; otherwise finding it after the
    // reconnect would prove nothing.
    EXPECT_EQ(routesBefore.debugText().find("203.0.113.0/24"), std::string::npos);

    events.clear();
    history.clear();
    sheetClosed->setValue(ExceptionsSheetResult{{}, {"example.net"}, {"203.0.113.0/24"}, {}});
    EXPECT_EQ(finish(std::move(editing)), nullptr);
    // The stop comes after the four writes and the state update. Were it earlier, the new
    // connection could read the old rules from the store. The keys with empty lists are written
    // too.
    EXPECT_EQ(events, (std::vector<std::string>{"write:bypass_countries", "write:bypass_domains", "write:bypass_ip_rules",
                                                "write:bypass_service_ids", "state", "stop:other"}));
    EXPECT_EQ(phases(), (std::vector<P>{P::connecting, P::disconnected, P::connecting, P::connected}));
    EXPECT_EQ(packetTunnelStatus(), "connected");

    // The configuration the engine received now carries the new rules.
    const auto after = packetTunnelConfiguration();
    ASSERT_TRUE(after);
    const auto& routes = *after->find("excludedIpv4Routes")->asList();
    // The range has to appear in two places, as an entry of the excluded routes and inside the
    // engine's JSON. The domain appears in the JSON with a prefix: "example.net" becomes
    // "domain:example.net".
    EXPECT_NE(std::find(routes.begin(), routes.end(), EncodableValue("203.0.113.0/24")), routes.end());
    const std::string configJson = *after->find("configJson")->asString();
    EXPECT_NE(configJson.find("203.0.113.0/24"), std::string::npos);
    EXPECT_NE(configJson.find("domain:example.net"), std::string::npos);
}

// The engine never says the tunnel went down, so the restart itself ends the old session's clock: the
// new connection's time starts from zero.
TEST_F(HomeRoutingTest, AStopThatNeverEndsIsGivenTwelveSecondsThenTheReconnectRunsAnyway) {
    createState();
    storeAndLoad({});
    connectNow();
    pass(3s);
    // Three seconds pass but two are enough here, which leaves room for where the ticks fall. A
    // clock still at zero would make the later check for zero meaningless.
    ASSERT_GE(state->connectedSeconds().value(), 2);
    hangStops = true;
    history.clear();
    // The clock has to be read at the moment of the disconnected phase. By the time the call
    // returns, the new connection is up and its own clock is running.
    std::vector<std::pair<bool, int>> tickerWhenDisconnected;
    auto watch = state->connection().subscribe([&](const HomeConnectionState& s) {
        if (s.phase == P::disconnected) tickerWhenDisconnected.emplace_back(state->tickerRunning(), state->connectedSeconds().value());
    });
    EXPECT_EQ(finish(state->setAppBypassMode(AppBypassMode::bypassSelected)), nullptr);
    ASSERT_TRUE(enteredAt(P::connecting) && enteredAt(P::disconnected));
    const auto waited = *enteredAt(P::disconnected) - *enteredAt(P::connecting);
    // The first connecting marks the start of the stop and disconnected the moment it was given
    // up, so the difference is the time allowed to the stop: at least 12 s and less than 13 s.
    EXPECT_GE(waited, 12s);
    EXPECT_LT(waited, 13s);
    EXPECT_TRUE(log.contains("Failed to stop VPN before applying routing settings"));
    EXPECT_EQ(state->connectionState().phase, P::connected);
    ASSERT_FALSE(tickerWhenDisconnected.empty());
    EXPECT_EQ(tickerWhenDisconnected[0], (std::pair<bool, int>{false, 0})) << "the stopped session's clock ran on";
}

// The home screen closed (a sign-out, say) while the exceptions sheet was open: a Save made afterwards
// stores nothing.
TEST_F(HomeRoutingTest, ExceptionsSavedAfterTheHomeScreenClosedAreNotStored) {
    createState();
    const StoredChoices base{{"ru"}, {"example.com"}, {}, {"telegram"}, {}, "disabled"};
    storeAndLoad(base);
    QCoro::Task<> editing;
    openSheet(editing, state->editExceptions());
    // The subscription listens to a value owned by the state, so it is cancelled before the state
    // is destroyed.
    routingSeen.cancel();
    state.reset();
    sheetClosed->setValue(ExceptionsSheetResult{{"cn"}, {"example.org"}, {"192.0.2.0/24"}, {"ai"}});
    // The suspended edit resumes after its screen is gone and must end without an error.
    EXPECT_EQ(finish(std::move(editing)), nullptr);
    EXPECT_EQ(stored(), base);
    // Comparing the store alone would also accept a save that was written and then put back. The
    // single "sheet" entry shows that no write of a routing key was recorded.
    EXPECT_EQ(events, std::vector<std::string>{"sheet"});
}

}  // namespace
}  // namespace zelvo::testing
