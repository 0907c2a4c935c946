// The apps-and-websites card over the real home controller: its summaries and hints in each language,
// its controls while connected (every editing control disabled, the sections still opening), the icon
// cache behind its rows (one load per application, an icon that did not load asked for again only
// after a pause), and the picker opened from it. The installed applications come from a program side
// the test answers itself.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/connection/home/ui/apps_and_websites_card.h"
#include "app/routing/apps/ui/app_selection_sheet.h"
#include "app/routing/routing_settings.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/qt_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "engine/ui/text_direction.h"
#include "plugins/qt_process_runner.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

using Strings = std::vector<std::string>;

EncodableValue appMap(const std::string& id, const std::string& name, const std::string& detail) {
    return EncodableMap{{"id", id}, {"name", name}, {"detail", detail}, {"path", "/Applications/" + name + ".app"},
                        {"systemApp", false}};
}

class HomeRoutingCardTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        program.setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            if (call.method == "listInstalledApps") {
                ++listCalls;
                EncodableList list;
                // An element that is not a record fails the listing (an error answer would fall back).
                if (listFails) list.push_back("junk");
                for (const auto& a : listed) list.push_back(a);
                return result->success(list);
            }
            if (call.method == "loadInstalledAppIcon") {
                const auto* args = call.arguments.asMap();
                iconCalls.push_back(args ? *args->find("bundleId")->asString() : "");
                heldIcons.push_back(result);
                return;
            }
            result->notImplemented();
        });
        InstalledAppDiscoveryDependencies d;
        d.messenger = messengers2.appSide();
        d.processes = std::make_shared<QtProcessRunner>();
        d.scheduler = std::make_shared<QtScheduler>();
        d.macAppFolders = {"/nonexistent-folder"};
        d.searchTool = "/nonexistent-tool";
        d.propertyListTool = "/nonexistent-tool";
        d.iconTimeout = std::chrono::seconds(20);
        d.home = [] { return std::optional<std::string>(); };
        discovery = std::make_shared<InstalledAppDiscovery>(d);
        adjustDependencies = [this](HomePageDependencies& deps) {
            deps.appDiscovery = discovery;
            deps.sheets.chooseApps = [this](AppSelectionRequest request) -> QCoro::Task<std::optional<Strings>> {
                pickerRequests.push_back(request);
                co_return pickerAnswer;
            };
        };
    }
    void TearDown() override {
        for (auto& held : heldIcons)
            if (!held->answered()) held->success(nullptr);
        HomeFixture::TearDown();
    }

    void store(Strings countries, Strings domains, Strings ipRules, Strings services, Strings apps, const std::string& mode) {
        runTask(settings->save(RoutingSettings::bypassCountries, countries));
        runTask(settings->save(RoutingSettings::bypassDomains, domains));
        runTask(settings->save(RoutingSettings::bypassIpRules, ipRules));
        runTask(settings->save(RoutingSettings::bypassServiceIds, services));
        runTask(settings->save(RoutingSettings::excludedApps, apps));
        runTask(settings->save(RoutingSettings::appBypassMode, mode));
        EXPECT_EQ(finish(state->loadBypassExceptions()), nullptr);
        EXPECT_EQ(finish(state->loadAppBypassSettings()), nullptr);
    }
    // The card in a themed window in `language`.
    AppsAndWebsitesCard* showCard(AppLanguage shown = AppLanguage::en) {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        auto* column = new QVBoxLayout(window.get());
        auto* card = new AppsAndWebsitesCard(*state, window.get());
        column->addWidget(card);
        column->addStretch();
        window->resize(480, 1100);
        AppLocalizations::provide(window.get(), shown);
        applyLayoutDirection(window.get(), shown == AppLanguage::ar);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return card;
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    void answerIcons(const EncodableValue& value) {
        for (auto& held : heldIcons)
            if (!held->answered()) held->success(value);
        run([] { return false; }, std::chrono::milliseconds(50));
    }

    EngineMessenger messengers2;
    MethodChannel program{"zelvo_vpn/macos", messengers2.hostSide()};
    std::shared_ptr<InstalledAppDiscovery> discovery;
    std::vector<EncodableValue> listed;
    bool listFails = false;
    int listCalls = 0;
    Strings iconCalls;
    std::vector<std::shared_ptr<MethodResult>> heldIcons;
    std::vector<AppSelectionRequest> pickerRequests;
    std::optional<Strings> pickerAnswer;
    std::unique_ptr<QWidget> window;
};

TEST_F(HomeRoutingCardTest, TheSummariesAndHintsInEachLanguage) {
    createState();
    const struct {
        const char* name;
        AppLanguage language;
        Strings countries, domains, ipRules, services, apps;
        const char* mode;
        const char* direct;
        const char* apps_;
        const char* hint;
    } cases[] = {
        {"nothing chosen", AppLanguage::en, {}, {}, {}, {}, {}, "disabled", "Local services are protected",
         "Off. Saved app list is kept.", "Off. Selected apps stay saved and can be enabled later."},
        // Two services, two countries, domains and IP rules: the first three, then the rest counted.
        {"more than three", AppLanguage::en, {"ru", "cn"}, {"example.com", "not a domain"}, {"10.0.0.0/8"}, {"telegram", "ai"},
         {"a.b.C", "d.e.f", "g.h.i", "j.k.l", "m.n.o"}, "vpnOnlySelected", "Direct: Telegram · AI tools · RU +3",
         "5 apps through VPN", "Add apps that should work through VPN."},
        {"rules only", AppLanguage::en, {}, {"example.com", "bad", "2001:db8::/32"}, {}, {}, {}, "bypassSelected",
         "Direct: 3 domains", "Mode: everything except selected", "Add apps that should use the regular connection."},
        {"russian", AppLanguage::ru, {"ir"}, {}, {"1.2.3.4"}, {"yandex"}, {"a.b.c"}, "bypassSelected",
         "Напрямую: Яндекс · IR · 1 IP-правил", "1 прилож. вне VPN", "Добавьте приложения, которые должны использовать обычное подключение."},
        {"chinese", AppLanguage::zh, {}, {"example.com"}, {}, {}, {}, "vpnOnlySelected", "直连：1 个域名", "模式：仅所选应用走 VPN",
         "添加需要通过 VPN 工作的应用。"},
        {"arabic", AppLanguage::ar, {}, {}, {}, {}, {"a.b.c", "d.e.f"}, "disabled", "الخدمات المحلية محمية",
         "متوقف. تبقى قائمة التطبيقات محفوظة.", "متوقف. ستبقى التطبيقات المحددة محفوظة ويمكن تفعيلها لاحقاً."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        language = c.language;
        store(c.countries, c.domains, c.ipRules, c.services, c.apps, c.mode);
        EXPECT_EQ(state->directRoutingSummary(), QString::fromUtf8(c.direct));
        EXPECT_EQ(state->appRoutingSummary(), QString::fromUtf8(c.apps_));
        EXPECT_EQ(state->appRoutingHint(), QString::fromUtf8(c.hint));
    }
}

TEST_F(HomeRoutingCardTest, WhileConnectedEveryControlIsDisabledButTheSectionsStillOpen) {
    createState();
    store({"ru"}, {}, {}, {}, {"com.example.mail"}, "bypassSelected");
    AppsAndWebsitesCard* card = showCard();
    // Both sections start closed; a click on a header opens it.
    EXPECT_FALSE(card->directSection()->expanded());
    click(card->directSection()->header());
    click(card->appSection()->header());
    EXPECT_TRUE(state->routingSections().value().directSectionExpanded);
    EXPECT_TRUE(card->appSection()->expanded());
    EXPECT_TRUE(spinUntil([&] { return card->appSection()->openness() == 1.0 && card->directSection()->openness() == 1.0; },
                          std::chrono::seconds(2)));
    EXPECT_EQ(card->configureButton()->text(), "Configure");
    EXPECT_EQ(card->regionsSummary()->text(), "Direct: RU");
    EXPECT_TRUE(card->regions()->chip("ru")->selected());
    EXPECT_TRUE(card->modeSelector()->isVisible());
    EXPECT_TRUE(card->bypassOption()->selected());
    ASSERT_EQ(card->appRows().size(), 1u);
    EXPECT_TRUE(card->appRows()[0]->removeButton()->isEnabled());
    EXPECT_TRUE(card->chooseAppsButton()->isEnabled());

    ASSERT_EQ(finish(state->connect(false)), nullptr);
    ASSERT_TRUE(state->connected());
    EXPECT_EQ(card->configureButton()->text(), "Changes are available after disconnecting");
    for (QWidget* control : std::vector<QWidget*>{card->configureButton(), card->regions()->chip("ir"), card->perAppSwitch(),
                                                  card->bypassOption(), card->vpnOnlyOption(), card->chooseAppsButton(),
                                                  card->appRows()[0]->removeButton()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // A press on a disabled chip or on the switch's row changes nothing; the sections still toggle.
    click(card->regions()->chip("ir"));
    click(card->perAppRow());
    click(card->directSection()->header());
    EXPECT_FALSE(state->routingSections().value().directSectionExpanded);
    EXPECT_EQ(state->routing().bypassCountries, Strings{"ru"});
    EXPECT_EQ(state->routing().appBypassMode, AppBypassMode::bypassSelected);
}

TEST_F(HomeRoutingCardTest, TheControlsRunTheHandlers) {
    // The screen's start lists the applications once.
    listed = {appMap("com.example.mail", "Mail", "Mail")};
    createState();
    ASSERT_TRUE(run([&] { return state->appsLoaded(); }));
    store({}, {}, {}, {}, {"com.example.mail", "org.gone.App"}, "disabled");
    AppsAndWebsitesCard* card = showCard();
    click(card->appSection()->header());
    click(card->directSection()->header());
    ASSERT_TRUE(spinUntil([&] { return card->appSection()->openness() == 1.0 && card->directSection()->openness() == 1.0; },
                          std::chrono::seconds(2)));
    // Switched off: the rows stay with inactive remove buttons; no mode selector; no picker.
    ASSERT_EQ(card->appRows().size(), 2u);
    EXPECT_FALSE(card->appRows()[0]->removeButton()->isEnabled());
    EXPECT_FALSE(card->modeSelector()->isVisible());
    EXPECT_FALSE(card->chooseAppsButton()->isEnabled());
    // Known detail equal to its name: the id stands in; an unknown id names itself.
    EXPECT_EQ(card->appRows()[0]->name(), "Mail");
    EXPECT_EQ(card->appRows()[0]->detail(), "com.example.mail");
    EXPECT_EQ(card->appRows()[1]->name(), "org.gone.App");

    click(card->perAppRow());
    ASSERT_TRUE(run([&] { return state->routing().appBypassMode == AppBypassMode::bypassSelected; }));
    click(card->vpnOnlyOption());
    ASSERT_TRUE(run([&] { return state->routing().appBypassMode == AppBypassMode::vpnOnlySelected; }));
    EXPECT_EQ(card->directSection()->subtitle(), "Local services are protected");
    EXPECT_EQ(card->appSection()->subtitle(), "2 apps through VPN");
    click(card->appRows()[1]->removeButton());
    ASSERT_TRUE(run([&] { return state->routing().selectedAppIds.size() == 1; }));
    EXPECT_EQ(runTask(settings->load(RoutingSettings::excludedApps)), Strings{"com.example.mail"});
    click(card->regions()->chip("cn"));
    ASSERT_TRUE(run([&] { return !state->routing().bypassCountries.empty(); }));
    EXPECT_EQ(runTask(settings->load(RoutingSettings::bypassCountries)), Strings{"cn"});
    EXPECT_EQ(card->regionsSummary()->text(), "Direct: CN");
}

TEST_F(HomeRoutingCardTest, OneIconLoadPerAppAndAMissingIconIsAskedForAgainOnlyAfterAPause) {
    listed = {appMap("com.example.mail", "Mail", "Mail client")};
    createState();
    ASSERT_TRUE(run([&] { return state->appsLoaded(); }));
    store({}, {}, {}, {}, {}, "bypassSelected");
    // Stored lists hold one spelling; the screen may hold both.
    state->setSelectedAppIds({"com.example.mail", "COM.EXAMPLE.MAIL"});
    AppsAndWebsitesCard* card = showCard();
    // Two rows of the same application ask once.
    ASSERT_EQ(card->appRows().size(), 2u);
    ASSERT_TRUE(run([&] { return iconCalls.size() == 1; }));
    EXPECT_EQ(iconCalls, Strings{"com.example.mail"});
    EXPECT_TRUE(state->iconLoadPending("COM.example.mail"));
    const InstalledApp mail = *state->knownApp("com.example.mail");
    IconFuture again = state->appIconFuture(mail);
    EXPECT_FALSE(again.isDone());
    EXPECT_EQ(iconCalls.size(), 1u);

    // The program has no icon: the load ends with none and is forgotten.
    answerIcons(nullptr);
    EXPECT_TRUE(again.isDone());
    EXPECT_FALSE(state->iconLoadPending("com.example.mail"));
    // Asked again every second (as a connected card would be), for a while: no new load.
    for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(state->appIconFuture(mail).isDone());
        pass(std::chrono::seconds(1), std::chrono::milliseconds(100));
    }
    EXPECT_EQ(iconCalls.size(), 1u);
    pass(HomePageState::kIconRetryPause - std::chrono::seconds(24), std::chrono::milliseconds(100));
    IconFuture retried = state->appIconFuture(mail);
    EXPECT_FALSE(retried.isDone());
    ASSERT_TRUE(run([&] { return iconCalls.size() == 2; }));

    // Bytes that come are kept: later requests are served from the cache.
    const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    answerIcons(EncodableValue(std::string(png.toBase64().constData())));
    ASSERT_TRUE(retried.isDone());
    EXPECT_EQ(state->appIconFuture(mail).isDone(), true);
    EXPECT_EQ(iconCalls.size(), 2u);
}

TEST_F(HomeRoutingCardTest, ChoosingAppsOpensThePickerOnTheFirstPageAndAppliesTheChoice) {
    createState();
    store({}, {}, {}, {}, {"org.gone.App"}, "disabled");
    // A listing that fails, then one that finds nothing: an error notice each, no picker.
    listFails = true;
    EXPECT_EQ(finish(state->chooseApps()), nullptr);
    listFails = false;
    EXPECT_EQ(finish(state->chooseApps()), nullptr);
    // An empty listing still offers the selected application as a placeholder, so it opens; a
    // selection-free screen with an empty listing does not.
    ASSERT_EQ(pickerRequests.size(), 1u);
    EXPECT_EQ(pickerRequests[0].firstPage.apps.size(), 1u);
    store({}, {}, {}, {}, {}, "disabled");
    EXPECT_EQ(finish(state->chooseApps()), nullptr);
    ASSERT_EQ(shownNotices.size(), 2u);
    EXPECT_EQ(shownNotices[0].text, "Could not load the app list. Check system permissions.");
    EXPECT_EQ(shownNotices[1].text, "Could not find installed apps to choose from.");
    EXPECT_EQ(shownNotices[1].kind, HomeNotice::Kind::error);

    listed = {appMap("com.example.mail", "Mail", "Mail client"), appMap("com.example.notes", "Notes", "Notes")};
    store({}, {}, {}, {}, {"org.gone.App"}, "disabled");
    pickerRequests.clear();
    pickerAnswer = Strings{"com.example.notes", "not an id!"};
    EXPECT_EQ(finish(state->chooseApps()), nullptr);
    ASSERT_EQ(pickerRequests.size(), 1u);
    const AppSelectionRequest& request = pickerRequests[0];
    EXPECT_EQ(request.mode, AppBypassMode::bypassSelected);
    EXPECT_EQ(request.selectedAppIds, Strings{"org.gone.App"});
    Strings offered;
    for (const auto& a : request.firstPage.apps) offered.push_back(a.id);
    EXPECT_EQ(offered, (Strings{"com.example.mail", "com.example.notes", "org.gone.App"}));
    // The choice went through applySelectedApps: a disabled mode became bypassSelected.
    EXPECT_EQ(state->routing().selectedAppIds, Strings{"com.example.notes"});
    EXPECT_EQ(runTask(settings->load(RoutingSettings::appBypassMode)), "bypassSelected");

    // Closed without a choice: nothing changes.
    pickerAnswer.reset();
    EXPECT_EQ(finish(state->chooseApps()), nullptr);
    EXPECT_EQ(state->routing().selectedAppIds, Strings{"com.example.notes"});
}

// The real picker over the window, from the card's button: two quick presses open one picker, and
// its hundred applications ask the program for their icons six at a time.
TEST_F(HomeRoutingCardTest, OnePickerAtATimeAndItsIconsComeSixAtATime) {
    for (int i = 0; i < 100; ++i)
        listed.push_back(appMap("com.example.app" + std::to_string(i), "App " + std::to_string(i), "An app"));
    adjustDependencies = [this, recorded = adjustDependencies](HomePageDependencies& deps) {
        recorded(deps);
        deps.sheets.chooseApps = homeSheetsOver([this]() -> QWidget* { return window.get(); }).chooseApps;
    };
    createState();
    ASSERT_TRUE(run([&] { return state->appsLoaded(); }));
    store({}, {}, {}, {}, {}, "bypassSelected");
    AppsAndWebsitesCard* card = showCard();
    click(card->appSection()->header());
    ASSERT_TRUE(spinUntil([&] { return card->appSection()->openness() == 1.0; }, std::chrono::seconds(2)));
    ASSERT_TRUE(card->chooseAppsButton()->isEnabled());
    ASSERT_TRUE(iconCalls.empty());

    click(card->chooseAppsButton());
    click(card->chooseAppsButton());
    const auto pickers = [&] { return window->findChildren<AppSelectionSheet*>().size(); };
    ASSERT_TRUE(run([&] { return pickers() > 0; }));
    pass(std::chrono::milliseconds(500));
    EXPECT_EQ(pickers(), 1u);
    EXPECT_EQ(iconCalls.size(), 6u);
    answerIcons(nullptr);
    ASSERT_TRUE(run([&] { return iconCalls.size() >= 12; }));
    pass(std::chrono::milliseconds(200));
    EXPECT_EQ(iconCalls.size(), 12u);

    // Closed, the picker can be opened again.
    click(window->findChild<AppSelectionSheet*>()->closeButton());
    ASSERT_TRUE(run([&] { return !state->choosingApps(); }));
    answerIcons(nullptr);
}

}  // namespace
}  // namespace zelvo::testing
