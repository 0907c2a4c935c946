// The version gate over a real policy service and account store against the fake backend over TLS:
// what it shows for each mode (and that a blocked build never builds the app), the forced refresh on
// creation and the refresh on returning to the foreground, the update screen's texts and actions, and
// the refusal of server addresses that are not https.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/shell/frame/version_gate/update_badge.h"
#include "app/shell/frame/version_gate/update_prompt_texts.h"
#include "app/shell/frame/version_gate/update_required_screen.h"
#include "app/shell/frame/version_policy_gate.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/ui/update/update_button.h"
#include "engine/async/qt_scheduler.h"
#include "engine/async/virtual_clock.h"
#include "engine/core/logger.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/snack_bar.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;
using Mode = ClientVersionPolicyMode;
using Policy = usermanager::GetClientVersionPolicyResponse;

// Each gate test queues a policy answer on the fake backend, opens a gate over the fixture's real
// service and store, and waits for the service to publish the expected mode before looking at
// widgets. The answer has to be queued before the gate is created, because creation itself sends a
// forced refresh. The service belongs to the fixture and not to the gate, so a mode it has learned
// is still known to a gate opened later. Policy ages are measured on a virtual clock, while
// network replies, clicks and snack bars run on the real event loop.
constexpr const char* kPolicyCall = "GetClientVersionPolicy";

// The browser: records what it was asked to open.
class RecordingUrlOpener : public UrlOpener {
public:
    // Keeps the address exactly as it was handed over, so tests can compare the whole string. An
    // empty list therefore means that nothing reached the browser at all.
    QCoro::Task<bool> open(std::string url) override {
        opened.push_back(url);
        co_return answer;
    }
    std::vector<std::string> opened;
    bool answer = true;
};

// Builds a successful answer with only the given texts filled in. The cache lifetime is left
// unset; a test that depends on ageing sets it on the returned message.
Policy policy(usermanager::ClientVersionPolicyDecision decision, std::string updateUrl = "",
              std::string supportUrl = "", std::string title = "", std::string body = "") {
    Policy answer;
    answer.set_success(true);
    answer.set_decision(decision);
    answer.set_update_url(std::move(updateUrl));
    answer.set_support_url(std::move(supportUrl));
    answer.set_title(std::move(title));
    answer.set_body(std::move(body));
    return answer;
}

constexpr auto kSupported = usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED;
constexpr auto kSoftUpdate = usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE;
constexpr auto kUpdateRequired = usermanager::CLIENT_VERSION_POLICY_DECISION_UPDATE_REQUIRED;
constexpr auto kBlocked = usermanager::CLIENT_VERSION_POLICY_DECISION_BLOCKED;

// The members depend on one another in declaration order: the policy service is built from the
// appearance controller, and the store from the Xray service. Destruction runs backwards, so the
// window, and a gate still parented to it, goes before the store and the policy service. Keep that
// order when adding members.
class VersionPolicyGateTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        // Must come first: the client and preferences used further down are set up by the base
        // fixture.
        ApiFixture::SetUp();
        // Snack bars time themselves on the installed context's scheduler.
        auto context = testing::fakePlatformContext();
        context->scheduler = std::make_shared<QtScheduler>();
        AppContext::install(context);
        settings = std::make_unique<SettingsStore>(preferences);
        // The language list is fixed to English so that results do not depend on the machine's own
        // settings.
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en"}; });
        policyService = std::make_unique<ClientVersionPolicyService>(*client, *appearance, clock);
        xray = std::make_unique<XrayConnectionService>(*client);
        store = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, clock, AccountStoreHooks{}});
        window.resize(640, 560);
        // Provided before any gate exists, because the gate's widgets take their texts from the
        // window's catalogue. Without it the diagnostics action, for instance, would fall back to
        // "Send diagnostics" instead of "Send report".
        AppLocalizations::provide(&window, AppLanguage::en);
        // The constructor installs the layout on the window, which owns it; openGate() relies on
        // finding it there.
        new QVBoxLayout(&window);
    }
    void TearDown() override {
        // The gate works with the service, the store and the base fixture's client, so it goes
        // before the base is torn down. Tests that never open a gate leave the pointer null, and
        // deleting null does nothing.
        delete gate.data();
        ApiFixture::TearDown();
    }

    // Queues one reply, so every refresh that should get an answer needs its own call, made before
    // that refresh starts.
    void answer(const Policy& p) { backend.enqueue<Policy>(kUserManager, kPolicyCall, testing::FakeReply<Policy>(p)); }
    // Counts requests that reached the backend since the fixture was set up, answered or not. It
    // is never reset, so a loop has to compare against an earlier count.
    std::size_t policyCalls() const { return backend.callsTo(kUserManager, kPolicyCall).size(); }

    void openGate() {
        VersionPolicyGateDependencies dependencies{*policyService, *store, externalUrlOpener(browser),
                                                   [this]() -> QCoro::Task<> {
                                                       // Counted before the possible failure, so the number
                                                       // covers attempts and not successes: one good and
                                                       // one failed upload give 2.
                                                       ++uploads;
                                                       // Thrown inside a coroutine, so the error reaches
                                                       // whoever awaits the task and does not escape from
                                                       // the call that starts it.
                                                       if (uploadFails) throw StateError("offline");
                                                       co_return;
                                                   },
                                                   DesktopUpdater(DesktopUpdater::Options{}), true};
        // The window is the parent and owns the gate. The fixture holds only a QPointer, which
        // turns null by itself when the gate is deleted.
        gate = new VersionPolicyGate(
            [this] {
                // Tells "never built" apart from "built and then removed", which looking for the
                // child widget cannot do.
                ++childBuilds;
                auto* child = new QLabel("the app");
                child->setObjectName("appChild");
                return child;
            },
            std::move(dependencies), &window);
        window.layout()->addWidget(gate);
        window.show();
    }
    // Waits for the gate's forced refresh (or any) to publish `mode`.
    void waitForMode(Mode mode) {
        // A timeout here ends only this helper, since a fatal assertion returns from the current
        // function; the calling test carries on. If the mode is already the current one the wait
        // ends at once, so it cannot show that a second answer with the same mode has arrived.
        ASSERT_TRUE(spinUntil([&] { return policyService->state().value().mode() == mode; })) << toString(mode);
        // The condition looks at the service's state, not at the gate, so pending events are
        // delivered before the caller inspects widgets.
        testing::drainEvents();
    }
    // Searches by object name at any depth below the gate. A result means the app widget exists,
    // not that it is visible.
    QWidget* shownChild() const { return gate->findChild<QWidget*>("appChild"); }

    // Moves only when a test advances it, so an answer does not age while the event loop spins.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<ClientVersionPolicyService> policyService;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::shared_ptr<RecordingUrlOpener> browser = std::make_shared<RecordingUrlOpener>();
    QWidget window;
    QPointer<VersionPolicyGate> gate;
    int childBuilds = 0;
    int uploads = 0;
    bool uploadFails = false;
};

TEST_F(VersionPolicyGateTest, ShowsByMode) {
    struct Case {
        usermanager::ClientVersionPolicyDecision decision;
        Mode mode;
        bool child;
        bool badge;
        bool screen;
    };
    // Only the two blocking modes replace the app with the update screen. A soft update keeps the
    // app and adds the badge beside it.
    const Case cases[] = {
        {kSupported, Mode::supported, true, false, false},
        {kSoftUpdate, Mode::softUpdate, true, true, false},
        {kUpdateRequired, Mode::updateRequired, false, false, true},
        {kBlocked, Mode::blocked, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.mode));
        policyService = std::make_unique<ClientVersionPolicyService>(*client, *appearance, clock);
        childBuilds = 0;
        delete gate.data();
        answer(policy(c.decision, "https://updates.zelvo.app/latest.json"));
        openGate();
        waitForMode(c.mode);
        EXPECT_EQ(shownChild() != nullptr, c.child);
        EXPECT_EQ(gate->badge() != nullptr, c.badge);
        EXPECT_EQ(gate->updateScreen() != nullptr, c.screen);
        // While the mode is unknown the app is built at once; a blocking answer then removes it. The
        // test starts from a blocking answer already known to show that the app is then never built.
        if (c.screen) {
            // Only the gate is replaced here. The service stays and still holds the blocking mode,
            // which is what the new gate sees from its first moment.
            delete gate.data();
            childBuilds = 0;
            // Taken before the gate opens, because its creation sends the request that is waited
            // for below.
            const std::size_t callsBefore = policyCalls();
            openGate();
            testing::drainEvents();
            EXPECT_EQ(childBuilds, 0);
            // Its forced refresh (unanswered: the state stays) is through before the next case's answer.
            ASSERT_TRUE(spinUntil([&] { return policyCalls() > callsBefore; }));
            // The request has only reached the backend at this point; the short spin gives its
            // outcome time to come back, so the checks below also cover the state after a refresh
            // without an answer.
            testing::spinFor(20ms);
            EXPECT_EQ(shownChild(), nullptr);
            ASSERT_NE(gate->updateScreen(), nullptr);
        }
    }
}

TEST_F(VersionPolicyGateTest, TheAppComesBackWhenTheServerLetsTheBuildRunAgain) {
    answer(policy(kUpdateRequired, "https://updates.zelvo.app/latest.json"));
    openGate();
    waitForMode(Mode::updateRequired);
    ASSERT_EQ(policyCalls(), 1u);  // the forced refresh on creation
    ASSERT_NE(gate->updateScreen(), nullptr);

    answer(policy(kSupported));
    // Forced, because the clock has not moved and the earlier answer may still count as fresh. The
    // task is run to its end, so no wait for the mode is needed.
    runTask(policyService->refresh(true));
    testing::drainEvents();
    EXPECT_EQ(gate->updateScreen(), nullptr);
    ASSERT_NE(shownChild(), nullptr);
    EXPECT_TRUE(shownChild()->isVisible());

    answer(policy(kSoftUpdate, "https://updates.zelvo.app/latest.json"));
    runTask(policyService->refresh(true));
    ASSERT_NE(gate->badge(), nullptr);
    // One build when the gate opened with the mode still unknown, and one when the supported
    // answer brought the app back. Going from supported to soft update adds the badge without
    // building the app again.
    EXPECT_EQ(childBuilds, 2);
    // The badge sits above the app.
    EXPECT_LT(gate->layout()->indexOf(gate->badge()), gate->layout()->indexOf(shownChild()));
}

TEST_F(VersionPolicyGateTest, ReturningToTheForegroundRefreshesOnlyAnAgedAnswer) {
    Policy p = policy(kSupported);
    // Sets the boundary for the steps below: at 0 s the answer is fresh and activation sends
    // nothing, at 61 s it has aged and activation asks again.
    p.set_cache_ttl_seconds(60);
    answer(p);
    openGate();
    waitForMode(Mode::supported);
    ASSERT_EQ(policyCalls(), 1u);

    gate->didChangeAppLifecycleState(Qt::ApplicationActive);
    // Checking that no call is made needs real time to pass, or a wrongly sent request would not
    // have arrived yet.
    testing::spinFor(50ms);
    EXPECT_EQ(policyCalls(), 1u);  // still fresh
    gate->didChangeAppLifecycleState(Qt::ApplicationInactive);
    clock->advance(61s);
    testing::spinFor(50ms);
    EXPECT_EQ(policyCalls(), 1u);  // only a return to the foreground asks

    answer(policy(kBlocked));
    gate->didChangeAppLifecycleState(Qt::ApplicationActive);
    waitForMode(Mode::blocked);
    EXPECT_EQ(policyCalls(), 2u);
    EXPECT_NE(gate->updateScreen(), nullptr);
    EXPECT_EQ(shownChild(), nullptr);
}

TEST_F(VersionPolicyGateTest, PromptTexts) {
    struct Case {
        Mode mode;
        Policy policy;
        AppLanguage language;
        const char* title;
        const char* text;
    };
    // The fourth row shows that server texts win over the catalogue whatever the language: they
    // are trimmed at both ends, and the markup in them is kept as literal characters. Supported
    // has nothing to prompt for and gives empty texts.
    const std::vector<Case> cases = {
        {Mode::softUpdate, policy(kSoftUpdate), AppLanguage::en, "Update available",
         "Update Zelvo VPN to get the latest improvements."},
        {Mode::updateRequired, policy(kUpdateRequired), AppLanguage::ru, "Нужно обновить приложение",
         "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить."},
        {Mode::blocked, policy(kBlocked), AppLanguage::zh, "版本已停用", "此 Zelvo VPN 构建已停用。请安装最新版本。"},
        {Mode::blocked, policy(kBlocked, "", "", "  <b>Old build</b> ", " Please reinstall.\n"), AppLanguage::ar,
         "<b>Old build</b>", "Please reinstall."},
        {Mode::supported, policy(kSupported), AppLanguage::en, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto state = ClientVersionPolicyState::checked(c.mode, c.policy, *clock);
        const AppLocalizations& texts = lookupAppLocalizations(c.language);
        EXPECT_EQ(updatePromptTitle(state, &texts).toStdString(), c.title);
        EXPECT_EQ(updatePromptText(state, &texts).toStdString(), c.text);
    }
    // Without a catalogue: the fixed English texts, which differ from the catalogue's English.
    const std::tuple<Mode, const char*, const char*> fixed[] = {
        {Mode::softUpdate, "New Zelvo VPN version", "A newer version is available. Update when convenient."},
        {Mode::updateRequired, "Update Zelvo VPN", "Install the latest version to continue using Zelvo VPN."},
        {Mode::blocked, "This version is no longer supported", "This build has been disabled. Install the latest version."},
    };
    for (const auto& [mode, title, text] : fixed) {
        // An unchecked state carries a mode but no server answer, so no server text can take the
        // place of the fixed ones.
        const auto state = ClientVersionPolicyState::unchecked(mode);
        EXPECT_EQ(updatePromptTitle(state, nullptr).toStdString(), title);
        EXPECT_EQ(updatePromptText(state, nullptr).toStdString(), text);
    }
    EXPECT_EQ(screenUpdateLabel(nullptr), "Update now");
    EXPECT_EQ(sendDiagnosticsLabel(nullptr), "Send diagnostics");
    EXPECT_EQ(screenUpdateLabel(&lookupAppLocalizations(AppLanguage::en)), "Update Zelvo VPN");
    EXPECT_EQ(sendDiagnosticsLabel(&lookupAppLocalizations(AppLanguage::en)), "Send report");
}

TEST_F(VersionPolicyGateTest, UpdateScreenActions) {
    answer(policy(kBlocked, "", "https://support.zelvo.app/help", " Build off ", ""));
    openGate();
    waitForMode(Mode::blocked);
    UpdateRequiredScreen* screen = gate->updateScreen();
    ASSERT_NE(screen, nullptr);
    // The server's title arrives with surrounding spaces and is shown trimmed.
    EXPECT_EQ(screen->title()->text(), "Build off");
    // Plain text keeps markup in a server-supplied title from being rendered.
    EXPECT_EQ(screen->title()->textFormat(), Qt::PlainText);
    // Signed out: support and diagnostics, no log out; no update address: the button is disabled.
    EXPECT_TRUE(screen->supportAction()->isVisible());
    EXPECT_TRUE(screen->diagnosticsAction()->isVisible());
    EXPECT_FALSE(screen->logOutAction()->isVisible());
    EXPECT_FALSE(screen->updateButton()->button()->isEnabled());
    EXPECT_EQ(screen->diagnosticsAction()->text(), "Send report");

    screen->supportAction()->click();
    ASSERT_TRUE(spinUntil([&] { return !browser->opened.empty(); }));
    EXPECT_EQ(browser->opened, (std::vector<std::string>{"https://support.zelvo.app/help"}));

    // Send diagnostics: each tap uploads; the snack bar says how it went.
    screen->diagnosticsAction()->click();
    ASSERT_TRUE(spinUntil([&] { return SnackBar::current(&window) != nullptr; }));
    EXPECT_EQ(SnackBar::current(&window)->text(), "Report sent to support");
    uploadFails = true;
    screen->diagnosticsAction()->click();
    // The first snack bar may still be showing, so waiting for just any bar could end too early;
    // the wait is for a different text.
    ASSERT_TRUE(spinUntil([&] {
        return SnackBar::current(&window) && SnackBar::current(&window)->text() != "Report sent to support";
    }));
    EXPECT_EQ(SnackBar::current(&window)->text(), "Could not send the report. Try again later.");
    EXPECT_EQ(uploads, 2);
    EXPECT_EQ(gate->updateScreen(), screen);  // the screen stays
}

TEST_F(VersionPolicyGateTest, LogOutLeavesTheScreenInPlace) {
    storeTokens("access", "refresh", "user-1");
    // Done before the gate opens, so that the store already has a session and the screen offers to
    // log out.
    runTask(client->loadStoredTokens());
    answer(policy(kUpdateRequired, "https://updates.zelvo.app/latest.json"));
    openGate();
    waitForMode(Mode::updateRequired);
    UpdateRequiredScreen* screen = gate->updateScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->supportAction()->isVisible());  // no support address
    ASSERT_TRUE(screen->logOutAction()->isVisible());
    EXPECT_TRUE(screen->updateButton()->button()->isEnabled());

    screen->logOutAction()->click();
    // Waits for both conditions, as the session ending and the action disappearing need not happen
    // in the same step.
    ASSERT_TRUE(spinUntil([&] { return !store->hasSession() && !screen->logOutAction()->isVisible(); }));
    EXPECT_EQ(gate->updateScreen(), screen);
    EXPECT_EQ(shownChild(), nullptr);
}

TEST_F(VersionPolicyGateTest, ServerAddressesOpenOnlyOverHttps) {
    std::vector<std::string> logged;
    const int sink = Log::addSink([&](const LogRecord& record) { logged.push_back(record.message); });
    // Spaces around an address and an upper-case scheme are accepted. Other schemes, plain http,
    // text that is no address and an empty string are refused.
    const std::pair<const char*, bool> cases[] = {
        {" https://support.zelvo.app/chat?x=1 ", true},
        {"HTTPS://zelvo.app/download", true},
        {"http://zelvo.app/download", false},
        {"file:///Applications/Terminal.app", false},
        {"javascript:alert(1)", false},
        {"tg://resolve?domain=zelvo", false},
        {"smb://share/x", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& [url, opened] : cases) {
        SCOPED_TRACE(url);
        browser->opened.clear();
        logged.clear();
        EXPECT_EQ(runTask(openExternalUrl(*browser, url)), opened);
        EXPECT_EQ(browser->opened.size(), opened ? 1u : 0u);
        // A refusal leaves exactly one log record, and a successful opening leaves none.
        EXPECT_EQ(logged.size(), opened ? 0u : 1u);
        for (const auto& line : logged) EXPECT_EQ(line.find("alert"), std::string::npos);  // no address in the log
    }
    // The sink writes into a local vector by reference, so it has to be removed before the test
    // returns.
    Log::removeSink(sink);

    // The support action of a blocked build with a file address opens nothing.
    answer(policy(kBlocked, "", "file:///etc/passwd"));
    openGate();
    waitForMode(Mode::blocked);
    browser->opened.clear();
    gate->updateScreen()->supportAction()->click();
    testing::spinFor(50ms);
    EXPECT_TRUE(browser->opened.empty());
}

TEST_F(VersionPolicyGateTest, BadgeWithoutAnUpdateAddressHasADisabledButton) {
    answer(policy(kSoftUpdate));
    openGate();
    waitForMode(Mode::softUpdate);
    ASSERT_NE(gate->badge(), nullptr);
    EXPECT_EQ(gate->badge()->title()->text(), "Update available");
    EXPECT_FALSE(gate->badge()->button()->button()->isEnabled());
    EXPECT_EQ(gate->badge()->button()->button()->text(), "Update");

    answer(policy(kSoftUpdate, "https://updates.zelvo.app/latest.json", "", "New build"));
    // The mode stays at soft update, so waiting for it would return immediately; running the
    // refresh to its end is what guarantees that the new address and title are in. The button then
    // becomes enabled, and the server's title replaces the catalogue's.
    runTask(policyService->refresh(true));
    EXPECT_TRUE(gate->badge()->button()->button()->isEnabled());
    EXPECT_EQ(gate->badge()->title()->text(), "New build");
}

}  // namespace
}  // namespace zelvo
