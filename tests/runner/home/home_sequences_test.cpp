// The home controller's gates, failures, listeners and notices, over the real parts in virtual time.
#include <gtest/gtest.h>

#include "app/connection/home/home_texts.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

using P = ConnectionPhase;
using N = StatusNote::Kind;

// Shared by the timeout test and the failure table: a configuration request that runs out of time
// and one answered UNAVAILABLE must read the same to the user.
const QString kNetwork = "Network is unavailable. Check your connection and try again.";

// Adds shortcuts for arranging a backend answer or a setting, on top of the shared fixture. The
// tests then read the outcome from the recorded phases, notices, sheet calls and log lines.
class HomeSequencesTest : public HomeFixture {
protected:
    // The signed-in account without an active subscription, for the next background refreshes.
    void loseSubscription() {
        // Installs a lasting handler, not a single queued reply, so repeated refreshes get the
        // same answer. It changes just the backend: the account's status moves when something
        // refreshes it.
        api.backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
                GetClientAppSnapshotResponse snapshot;
                // Both the snapshot and the profile report success, so the inactive subscription
                // is the one reason to refuse. A failed reply would test the error path instead.
                snapshot.set_success(true);
                auto* profile = snapshot.mutable_profile();
                profile->set_success(true);
                profile->set_user_id(kDemoUserId);
                profile->set_subscription_active(false);
                return snapshot;
            });
    }
    // The next route configuration request is answered with `reply`.
    void answerRouteConfig(FakeReply<GenerateRouteConnectionConfigResponse> reply) {
        // Loading the locations may already have cached a configuration, and a connect that finds
        // one does not ask the backend. Without the clearing, the queued reply would wait unused
        // and the connect would succeed.
        state->routeConfigCache().clear();
        api.backend.enqueue<GenerateRouteConnectionConfigResponse>(kXrayManager, "GenerateRouteConnectionConfig",
                                                                  std::move(reply));
    }
    bool enteredConnecting() const { return enteredAt(P::connecting).has_value(); }
    // Goes through the stored settings and not the home state, so the state has to pick up the
    // change by listening, as it does in the app.
    void setAutoReconnect(bool on) { runTask(settings->setAutoReconnect(on)); }
};

TEST_F(HomeSequencesTest, ARefusedFeatureGateShowsThePolicyTextToTheUserOnly) {
    createState();
    struct Case {
        bool automatic;
        std::string policyText;
        std::optional<QString> notice;
    };
    // The policy's own text is shown when there is one, and an empty text falls back to a built-in
    // sentence. An automatic connect is refused just the same but stays silent.
    const Case cases[] = {
        {false, "Please install the new version.", QString("Please install the new version.")},
        {false, "", QString("This version is no longer supported. Update Zelvo VPN to continue.")},
        {true, "Please install the new version.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policyText + (c.automatic ? " (automatic)" : " (user)"));
        refuseFeature(HomePageState::kVpnFeature, c.policyText);
        shownNotices.clear();
        history.clear();
        // Counted before the attempt to show that the gate comes first: a refused connect neither
        // enters a phase nor asks the backend for a configuration.
        const auto configCalls = routeConfigCalls();
        EXPECT_EQ(finish(state->connect(c.automatic)), nullptr);
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(routeConfigCalls(), configCalls);
        if (c.notice) {
            ASSERT_EQ(shownNotices.size(), 1u);
            EXPECT_EQ(shownNotices[0].text, *c.notice);
            EXPECT_EQ(shownNotices[0].kind, HomeNotice::Kind::error);
        } else {
            EXPECT_TRUE(shownNotices.empty());
        }
    }
    // Checked once after the three attempts: none of them got as far as saving a tunnel in the
    // system.
    EXPECT_TRUE(vpn->saved(system::VpnManagerKind::tunnelProvider).empty());
}

TEST_F(HomeSequencesTest, AnAccountWithoutSubscriptionOpensThePlansForAUserConnectOnly) {
    createState();
    loseSubscription();
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    // `loseSubscription` changed only the backend's answer, so this status shows that the account
    // was refreshed during the connect.
    EXPECT_EQ(account->status().value(), AuthGateStatus::noSubscription);
    EXPECT_FALSE(enteredConnecting());
    ASSERT_FALSE(sheets->plansRequests.empty());
    for (const auto& plan : sheets->plansRequests.back().plans) EXPECT_GT(plan.price, 0);
    EXPECT_EQ(sheets->plansRequests.back().plansEmpty, sheets->plansRequests.back().plans.empty());
    // The sheet has been opened and closed by now, and the flag must be down again, or the screen
    // would go on believing the plans are open.
    EXPECT_FALSE(state->plansSheetOpen());

    // The account listener opens the plans on its own when the refresh moves the status; keep it out.
    sheets->topMost = false;
    // Forgets the calls of the user's attempt, so the empty list below speaks for the automatic
    // one alone.
    sheets->calls.clear();
    EXPECT_EQ(finish(state->connect(true)), nullptr);
    EXPECT_FALSE(enteredConnecting());
    EXPECT_TRUE(sheets->calls.empty()) << ::testing::PrintToString(sheets->calls);
}

TEST_F(HomeSequencesTest, TheAccountListenerOpensThePlansOnlyWhenHomeIsOnTop) {
    createState();
    // Set before the refresh, because the listener runs during it.
    sheets->topMost = false;
    loseSubscription();
    runTask(account->refreshInBackground());
    // Gives the listener its turn. Without it, the check for no request could pass because nothing
    // had been delivered yet. The status check that follows confirms that the change did take
    // place.
    drainEvents();
    ASSERT_EQ(account->status().value(), AuthGateStatus::noSubscription);
    EXPECT_TRUE(sheets->plansRequests.empty());
}

TEST_F(HomeSequencesTest, WithoutALocationEveryConnectSaysLocationsAreLoading) {
    // Queued before the screen is created, because the screen asks for its locations as it starts.
    // The empty list then leaves it with nothing selected.
    api.backend.enqueue<GetServersListResponse>(kXrayServer, "GetServersList", GetServersListResponse());
    createState(false);
    ASSERT_TRUE(run([&] { return !state->serversLoading(); }));
    ASSERT_FALSE(state->selectedServer());
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    // Two identical notices right after each other are both shown, unlike the notices with a
    // repeat window elsewhere in these tests.
    ASSERT_EQ(shownNotices.size(), 2u);
    for (const auto& notice : shownNotices) {
        EXPECT_EQ(notice.text, "Locations are loading.");
        EXPECT_FALSE(notice.replacesVisible);
    }
    // The texts are equal, so the serial is what tells the second notice from the first.
    EXPECT_NE(shownNotices[0].serial, shownNotices[1].serial);
    EXPECT_FALSE(enteredConnecting());
}

TEST_F(HomeSequencesTest, AnotherVpnOpensTheDialogForAUserAndSchedulesAReconnectOtherwise) {
    createState();
    setAutoReconnect(true);
    // Feeds the conflict check a recorded output of the system tool, so the other VPN is found by
    // the real parsing and not by a stubbed result.
    processes->results[VpnConflictCheck::kScutilPath] = ranWith(readTestData("conflict/scutil_vpn_dns.txt"));

    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_FALSE(enteredConnecting());
    ASSERT_EQ(sheets->conflictDetails.size(), 1u);
    const QString details = sheets->conflictDetails[0];
    EXPECT_TRUE(details.startsWith("An active VPN or system route conflicts with Zelvo VPN:")) << details.toStdString();
    EXPECT_TRUE(details.contains(" via utun")) << details.toStdString();
    // The dialog's flag is down again after it closed; the second connect below relies on being
    // able to open it once more.
    EXPECT_FALSE(state->conflictDialogOpen());

    // The report follows the user's language.
    language = AppLanguage::zh;
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    ASSERT_EQ(sheets->conflictDetails.size(), 2u);
    EXPECT_TRUE(sheets->conflictDetails[1].startsWith("检测到与 Zelvo VPN 冲突")) << sheets->conflictDetails[1].toStdString();
    // Set back because the status note at the end is compared in English.
    language = AppLanguage::en;

    EXPECT_EQ(finish(state->connect(true)), nullptr);
    // Still two: the automatic attempt adds no dialog. It leaves a pending retry instead, and the
    // note tells the user when it comes.
    EXPECT_EQ(sheets->conflictDetails.size(), 2u);
    EXPECT_FALSE(enteredConnecting());
    EXPECT_TRUE(state->autoReconnect().isPending());
    EXPECT_EQ(state->statusNote(), "Restoring VPN in 2 sec.");
}

TEST_F(HomeSequencesTest, ARouteConfigurationSlowerThan25SecondsFailsAsNetworkUnavailable) {
    createState();
    // The backend holds its answer far longer than the test runs. The 25 s pass in one step of virtual
    // time as soon as the request is out, so the call's own (real-time) deadline cannot come first,
    // however slow the machine.
    answerRouteConfig(FakeReply<GenerateRouteConnectionConfigResponse>::error(grpc::StatusCode::UNAVAILABLE, "late")
                          .withDelay(std::chrono::minutes(5)));
    // Taken before the connect, so the wait below can tell that this connect's own request has
    // gone out.
    const auto asked = routeConfigCalls();
    bool ended = false;
    // State and flag are parameters, not captures: the lambda is a temporary that is gone after
    // this statement, while parameters live in the coroutine's frame until it ends. The flag is
    // set only if the connect returns without throwing.
    auto connecting = [](HomePageState& s, bool* done) -> QCoro::Task<> {
        auto running = s.connect(false);
        co_await std::move(running);
        *done = true;
    }(*state, &ended);
    ASSERT_TRUE(run([&] { return routeConfigCalls() > asked; }));
    ASSERT_TRUE(enteredAt(P::connecting));
    // Advances by what is left of the 25 s since connecting began, not by the full 25 s, as some
    // virtual time may have passed. Rounding up keeps the step from ending just short: with 24
    // 999.3 ms left, it advances 25 000 ms.
    scheduler->advance(std::chrono::ceil<std::chrono::milliseconds>(*enteredAt(P::connecting) + HomePageState::kConfigTimeout -
                                                                    scheduler->clock()->monotonicNow()));
    ASSERT_TRUE(run([&] { return ended; }, 1s));
    const auto s = state->connectionState();
    // Failed with the flags down, so the user can try again at once.
    EXPECT_EQ(s, (HomeConnectionState{P::failed, false, false, false, {N::networkUnavailable}}));
    ASSERT_TRUE(enteredAt(P::connecting) && enteredAt(P::failed));
    const auto took = *enteredAt(P::failed) - *enteredAt(P::connecting);
    EXPECT_GE(took, 25s);
    EXPECT_LT(took, 26s);
    ASSERT_FALSE(shownNotices.empty());
    EXPECT_EQ(shownNotices.back().text, kNetwork);
    EXPECT_EQ(shownNotices.back().kind, HomeNotice::Kind::error);
    EXPECT_TRUE(log.contains("VPN connect failed"));
}

TEST_F(HomeSequencesTest, AStartSlowerThan45SecondsFailsAndAsksTheEngineToStop) {
    // Created first, because the hang below is counted from the processes run so far. With 10
    // behind it, the 11th and 12th answer for the pre-check and the 13th hangs.
    createState();
    // The pre-check reads routes and resolvers; the start's own check then never gets its answer.
    processes->hangFrom = processes->count + 3;
    // Saved before the connect so the number of engine operations can be counted: the start takes
    // one generation and the stop after the timeout another, hence the + 2 below.
    const int generation = xray->generation();
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_EQ(state->connectionState(), (HomeConnectionState{P::failed, false, false, false, {N::networkUnavailable}}));
    ASSERT_TRUE(enteredAt(P::connecting) && enteredAt(P::failed));
    const auto took = *enteredAt(P::failed) - *enteredAt(P::connecting);
    EXPECT_GE(took, 45s);
    EXPECT_LT(took, 46s);
    // One stop was asked for after the start (a new operation generation), not as a user stop.
    EXPECT_EQ(xray->generation(), generation + 2);
    EXPECT_FALSE(xray->userStopRequested());
}

TEST_F(HomeSequencesTest, ConnectFailuresBecomeUserTextsAfterAtLeast450Milliseconds) {
    createState();
    struct Case {
        const char* name;
        // Moved out when its case runs, which is why the table is not const and the loop takes its
        // entries by plain reference.
        FakeReply<GenerateRouteConnectionConfigResponse> reply;
        P phase;
        QString note;
        bool plansSheet;
    };
    // The call itself succeeds and the refusal is in the body, so this case takes another path
    // than the two gRPC errors: back to disconnected with the plans opened, not to failed with a
    // notice.
    GenerateRouteConnectionConfigResponse subscriptionRequired;
    subscriptionRequired.set_success(false);
    subscriptionRequired.set_error_code("subscription_required");
    Case cases[] = {
        {"internal error", FakeReply<GenerateRouteConnectionConfigResponse>::error(grpc::StatusCode::INTERNAL, "boom"),
         P::failed, "Could not connect. Try again.", false},
        {"unavailable", FakeReply<GenerateRouteConnectionConfigResponse>::error(grpc::StatusCode::UNAVAILABLE, "down"),
         P::failed, kNetwork, false},
        {"subscription required", subscriptionRequired, P::disconnected, "Disconnected", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the times read below belong to this attempt and not to an
        // earlier one.
        history.clear();
        shownNotices.clear();
        sheets->calls.clear();
        pass(21s);  // past the repeat window of the previous case's notice
        answerRouteConfig(std::move(c.reply));
        EXPECT_EQ(finish(state->connect(false)), nullptr);
        EXPECT_EQ(state->connectionState().phase, c.phase);
        EXPECT_FALSE(state->connected() || state->busy() || state->disconnecting());
        EXPECT_EQ(state->statusNote(), c.note);
        ASSERT_TRUE(enteredAt(P::connecting) && enteredAt(c.phase));
        // The fake backend answers without delay, so the time between the phases comes from the
        // controller, which holds the connecting phase for at least 450 ms even when the failure
        // is immediate.
        EXPECT_GE(*enteredAt(c.phase) - *enteredAt(P::connecting), 450ms);
        const bool opened = std::find(sheets->calls.begin(), sheets->calls.end(), "plansSheet") != sheets->calls.end();
        EXPECT_EQ(opened, c.plansSheet);
        // Exactly one of the two happens: either the plans open or a notice is shown. The user
        // gets neither both nor silence.
        EXPECT_EQ(shownNotices.empty(), c.plansSheet);
    }
}

// A start the system refuses may be the configuration's fault (credentials refused or expired): the
// cached configuration goes, and the next connect asks the backend for a fresh one. The log says why in
// English.
TEST_F(HomeSequencesTest, AFailedStartDropsTheCachedRouteConfiguration) {
    createState();
    const auto selected = state->selectedServer()->id;
    // The error stays in place until it is set back to `nullopt` further down. It hits the start
    // of the tunnel, after a configuration has been obtained, so there is a cached entry to drop.
    vpn->setError(system::FakeVpnSystem::Operation::start, system::VpnManagerKind::tunnelProvider,
                  system::SystemError::withDescription("VpnSystem", 9, "Start refused"));
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_EQ(state->connectionState().phase, P::failed);
    // The log reads the failure's own code and English text, not the user's text of the failure.
    EXPECT_TRUE(log.contains("⚠️ VPN connect failed: StateError: ")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("the system VPN did not start: "));
    // The failure also carries a text in the user's language. Looking for its Russian wording in
    // each line proves that it did not slip into the log by another route.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Не удалось"), std::string::npos) << line;
    const std::size_t afterFailure = routeConfigCalls();
    EXPECT_FALSE(state->routeConfigCache().contains(selected));

    vpn->setError(system::FakeVpnSystem::Operation::start, system::VpnManagerKind::tunnelProvider, std::nullopt);
    pass(21s);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_TRUE(state->connected());
    // Exactly one more request: zero would mean the refused configuration was reused, and two that
    // the fresh one was not kept.
    EXPECT_EQ(routeConfigCalls(), afterFailure + 1) << "the refused configuration was not used again";
    EXPECT_TRUE(state->routeConfigCache().contains(selected));
}

TEST_F(HomeSequencesTest, AFailedEngineStopEndsDisconnectedWithANoticeInsteadOfAnUncaughtError) {
    // Assigned before `createState()`, so the screen is built with the failing stop.
    stopVpn = [](bool) -> QCoro::Task<> {
        throw StateError("the system refused to stop the tunnel");
        // Not reached, but it makes the lambda a coroutine. The exception is therefore kept in the
        // task and thrown where the task is awaited, as with a real stop that fails, and not at
        // the call.
        co_return;
    };
    createState();
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    ASSERT_TRUE(state->connected());
    EXPECT_EQ(finish(state->disconnect()), nullptr);
    // The screen ends disconnected although the stop failed, with the flags down, so the controls
    // are usable again. The failure is told by the notice alone.
    EXPECT_EQ(state->connectionState(), (HomeConnectionState{P::disconnected, false, false, false, {N::disconnected}}));
    ASSERT_FALSE(shownNotices.empty());
    EXPECT_EQ(shownNotices.back().text, "Could not turn off the VPN. Try again.");
    EXPECT_EQ(shownNotices.back().kind, HomeNotice::Kind::error);
    EXPECT_FALSE(state->tickerRunning());
}

TEST_F(HomeSequencesTest, ASecondRequestWhileBusyIsDropped) {
    createState();
    auto first = state->connect(false);
    // The first connect must be under way before the others are made, or there would be nothing to
    // refuse them.
    ASSERT_TRUE(run([&] { return state->busy(); }));
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_EQ(finish(state->disconnect()), nullptr);
    EXPECT_EQ(finish(std::move(first)), nullptr);
    // Counts entries into the phase, not records of it: one connect may leave several records with
    // the same phase when another part of the state changes. Connecting, connecting, connected
    // counts as one.
    int connects = 0;
    for (std::size_t i = 0; i < history.size(); ++i)
        if (history[i].state.phase == P::connecting && (i == 0 || history[i - 1].state.phase != P::connecting)) ++connects;
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(state->connectionState().phase, P::connected);
    EXPECT_FALSE(enteredAt(P::disconnecting));
}

TEST_F(HomeSequencesTest, CrashNoticesComeAtMostOncePer20Seconds) {
    createState();
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    // The crashes come at about 0 s, 1 s and 20.5 s. The second falls inside the 20 s after the
    // first notice and is silent; the third is past it, so two notices are expected.
    xray->crashes().add({});
    pass(1s);
    EXPECT_EQ(state->connectionState().phase, P::stopped);
    EXPECT_EQ(state->statusNote(), "Connected");  // the note is kept
    xray->crashes().add({});
    pass(19500ms);
    xray->crashes().add({});
    pass(2s);
    std::vector<HomeNotice> crashes;
    for (const auto& n : shownNotices)
        if (n.kind == HomeNotice::Kind::crash) crashes.push_back(n);
    ASSERT_EQ(crashes.size(), 2u);
    EXPECT_EQ(crashes[0].text, "VPN connection stopped unexpectedly. Restoring internet access...");
    EXPECT_EQ(crashes[0].duration, 6s);
}

TEST_F(HomeSequencesTest, OnlyTopUpLinksOpenTheTopUp) {
    createState();
    // Letter case and surrounding blanks do not matter, but the rest must match in full: a further
    // path segment, a missing path or a web address does not open the top-up.
    const std::pair<const char*, bool> cases[] = {
        {"zelvo://balance/topup", true},
        {"  ZELVO://Billing/TopUp \n", true},
        {"zelvo://balance/topup/now", false},
        {"zelvo://balance", false},
        {"https://zelvo.app/balance/topup", false},
    };
    for (const auto& [link, opens] : cases) {
        SCOPED_TRACE(link);
        sheets->calls.clear();
        deepLinks.add(link);
        // Gives the link time to be handled. The cases that expect nothing depend on it, since the
        // list would be empty anyway right after `add`.
        pass(20ms);
        EXPECT_EQ(sheets->calls, opens ? std::vector<std::string>{"profile:topUp"} : std::vector<std::string>{});
    }
}

TEST_F(HomeSequencesTest, SignOutWhileConnectedStopsAsTheUserAndForgetsTheConfigurations) {
    createState();
    // Switched on so that the lost tunnel could bring a reconnection; otherwise its absence at the
    // end would say nothing about the sign-out.
    setAutoReconnect(true);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    const auto selected = state->selectedServer()->id;
    ASSERT_TRUE(state->routeConfigCache().contains(selected));
    runTask(account->logout());
    // Waits for both sides, the tunnel in the system and the screen, because they need not change
    // at the same moment.
    ASSERT_TRUE(run([&] { return packetTunnelStatus() == "disconnected" && !state->connected(); }));
    EXPECT_FALSE(state->routeConfigCache().contains(selected));
    EXPECT_TRUE(state->userDisconnected());
    // Far longer than the 2 s before a first automatic attempt, so a reconnection scheduled by
    // mistake would have shown itself.
    pass(15s);
    EXPECT_FALSE(state->autoReconnect().isPending());
    EXPECT_FALSE(state->connected());
}

TEST_F(HomeSequencesTest, TheTickerFindsATunnelThatWentDownAtItsFifthSecond) {
    createState();
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    pass(1500ms);
    // Changes the status in the simulated system, behind the app's back: no disconnect was asked
    // for, and the screen still believes it is connected.
    for (const auto& c : vpn->saved(system::VpnManagerKind::tunnelProvider))
        vpn->setStatus(c.identifier, system::vpn_status::disconnected);
    history.clear();
    ASSERT_TRUE(run([&] { return !state->connected(); }, 10s));
    EXPECT_EQ(state->connectionState(), (HomeConnectionState{P::disconnected, false, false, false, {N::disconnected}}));
    // Finding the tunnel down must also end what runs beside a connection: the clock, the health
    // monitor and the traffic figures.
    EXPECT_FALSE(state->tickerRunning());
    EXPECT_FALSE(health->running());
    EXPECT_FALSE(traffic->stats().value().active);
}

// The tunnel goes down by itself: the periodic status sync, the health monitor or the engine's event may
// see it first, and whichever does schedules the reconnection, which runs and connects again.
TEST_F(HomeSequencesTest, ATunnelThatWentDownByItselfIsReconnectedAutomatically) {
    createState();
    setAutoReconnect(true);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    pass(1500ms);
    for (const auto& c : vpn->saved(system::VpnManagerKind::tunnelProvider))
        vpn->setStatus(c.identifier, system::vpn_status::disconnected);
    ASSERT_TRUE(run([&] { return !state->connected(); }, 10s));
    // A separate short wait, because the screen may show the loss slightly before the retry is
    // scheduled.
    ASSERT_TRUE(run([&] { return state->autoReconnect().isPending(); }, 1s));
    EXPECT_TRUE(log.contains("Auto reconnect scheduled: reason=status-disconnect, attempt=1, delay=2s"));
    // Also waits for the end of the busy state, so that the attempt is complete before its counter
    // is read.
    ASSERT_TRUE(run([&] { return state->connected() && !state->busy(); }, 30s));
    EXPECT_EQ(packetTunnelStatus(), "connected");
    // A successful connection resets the counter, so the next drop starts again with attempt 1 and
    // its 2 s delay.
    EXPECT_EQ(state->autoReconnect().attempts(), 0);
}

// Exit while connected: the tunnel goes down because the program ends, which is no drop to repair.
TEST_F(HomeSequencesTest, TheStopBeforeExitSchedulesNoReconnection) {
    createState();
    // Needed for the test to mean anything: with the setting off, no reconnection would be
    // expected whatever caused the stop.
    setAutoReconnect(true);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    ASSERT_TRUE(state->connected());
    EXPECT_EQ(finish(xray->shutdownForQuit()), nullptr);
    ASSERT_TRUE(run([&] { return !state->connected(); }, 5s));
    pass(5s);
    EXPECT_FALSE(state->autoReconnect().isPending());
    // Stronger than the check for a pending retry: it also rules out one that was scheduled and
    // then cancelled.
    EXPECT_FALSE(log.contains("Auto reconnect scheduled"));
    EXPECT_EQ(packetTunnelStatus(), "disconnected");
}

TEST_F(HomeSequencesTest, ACrashIsRestoredAutomaticallyUntilTheSettingIsSwitchedOff) {
    createState();
    setAutoReconnect(true);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    xray->crashes().add({});
    ASSERT_TRUE(run([&] { return state->autoReconnect().isPending(); }, 1s));
    EXPECT_EQ(state->connectionState().phase, P::stopped);
    EXPECT_EQ(state->statusNote(), "Restoring VPN in 2 sec.");
    EXPECT_TRUE(log.contains("Auto reconnect scheduled: reason=xray-crash, attempt=1, delay=2s"));
    // It fires after 2 s and connects again.
    ASSERT_TRUE(run([&] { return state->connected() && !state->busy(); }, 20s));
    EXPECT_EQ(state->connectionState().phase, P::connected);
    EXPECT_EQ(state->autoReconnect().attempts(), 0);

    // A second crash, this time to switch the setting off during the 2 s wait and see the pending
    // attempt withdrawn.
    xray->crashes().add({});
    ASSERT_TRUE(run([&] { return state->autoReconnect().isPending(); }, 1s));
    runTask(settings->setAutoReconnect(false));
    EXPECT_FALSE(state->autoReconnectEnabled().value());
    EXPECT_FALSE(state->autoReconnect().isPending());
    EXPECT_EQ(state->statusNote(), "Disconnected") << "the waiting note promised an attempt that will not come";
    // Longer than the 2 s delay, so an attempt that survived the switch would have run by now.
    pass(5s);
    EXPECT_FALSE(state->connected());
}

TEST_F(HomeSequencesTest, LatenciesComeFromTheRouteConfigurationsProxyEndpoints) {
    // Set before the screen is created, because the latencies are measured while it loads its
    // locations.
    probeLatency = 87;
    createState();
    ASSERT_EQ(state->servers().size(), 4u);
    for (const auto& entry : state->servers()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(entry.latencyChecked);
        // Each entry counts as checked, but a measured value is expected only where a connection
        // is possible: the location is connectable and its quota is not used up.
        if (entry.connectable && !entry.quotaLimitExceeded) {
            EXPECT_EQ(entry.latencyMs, 87);
            EXPECT_TRUE(state->routeConfigCache().contains(entry.id));
        }
    }
    ASSERT_TRUE(state->selectedServer());
    EXPECT_EQ(state->selectedServer()->latencyMs, 87);
    // The loop below would pass on an empty list, so there must be probes first. They go to the
    // proxies named in the configurations, not to the backend's own host.
    EXPECT_FALSE(probedHosts.empty());
    for (const auto& host : probedHosts) EXPECT_NE(host, "api.example.org");
    // The configurations are cached: a connect asks the backend for nothing more.
    const auto calls = routeConfigCalls();
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_TRUE(state->connected());
    EXPECT_EQ(routeConfigCalls(), calls);
}

TEST_F(HomeSequencesTest, AnUnusableLocationSaysTheTrafficEndedAndOpensTheTopUpForAUser) {
    createState();
    // A copy of a good location with a single field changed, so that field alone explains the
    // outcome. Compare the quota test below, where the location stays connectable and is replaced
    // instead.
    ServerEntry unusable = *state->selectedServer();
    unusable.connectable = false;
    state->selectServer(unusable);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_FALSE(enteredConnecting());
    ASSERT_EQ(shownNotices.size(), 1u);
    EXPECT_EQ(shownNotices[0].text, "Zelvo 5G traffic ended. Buy a package or enable auto top-up.");
    EXPECT_EQ(sheets->calls, std::vector<std::string>{"profile:topUp"});

    // Within 20 s the same notice is not repeated; an automatic connect opens nothing.
    sheets->calls.clear();
    EXPECT_EQ(finish(state->connect(true)), nullptr);
    // Still the one notice of the first attempt.
    EXPECT_EQ(shownNotices.size(), 1u);
    EXPECT_TRUE(sheets->calls.empty());
}

TEST_F(HomeSequencesTest, AQuotaExceededLocationIsReloadedSilentlyAndTheNewDefaultConnects) {
    createState();
    // The mark is put on a local copy and the backend knows nothing of it, so a reload brings the
    // location back without it.
    ServerEntry exhausted = *state->selectedServer();
    exhausted.quotaLimitExceeded = true;
    state->selectServer(exhausted);
    EXPECT_EQ(finish(state->connect(false)), nullptr);
    EXPECT_TRUE(state->connected());
    // Shows that the selection was replaced by a reloaded entry. Had the connect gone ahead with
    // the old one, the mark would still be there.
    EXPECT_FALSE(state->selectedServer()->quotaLimitExceeded);
    EXPECT_TRUE(shownNotices.empty());
}

}  // namespace
}  // namespace zelvo::testing
