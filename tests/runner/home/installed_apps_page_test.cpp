// The home screen's page loader end to end: App's discovery asks the program's channel, which walks a
// fixture tree of bundles; the page's applications join the known ones, the first blank page also
// offers the selected applications the listing did not find, and an icon comes back as a 48 x 48 PNG.
#include <QDir>
#include <QFile>
#include <QImage>

#include "engine/async/qt_scheduler.h"
#include "plugins/qt_process_runner.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

// Three small bundles are written under a temporary folder, the host side of a messenger pair is
// set up to list that folder, and a discovery object on the app side reads the bundles back. Most
// tests go through a HomePageState, which merges what discovery returns into its known
// applications and publishes updates; the icon test asks discovery directly. SetUp has to run
// before createStateWithDiscovery, because the state is given the discovery built there.
class InstalledAppsPageTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // One bundle sits a folder deeper than the others, so the walk has to descend. The order
        // here is not alphabetical, while the tests expect browser, editor, mail.
        for (const auto& [folder, id, name] : {std::tuple{"Mail.app", "com.example.mail", "Mail"},
                                               std::tuple{"Tools/Editor.app", "com.example.editor", "Editor"},
                                               std::tuple{"Browser.app", "com.example.browser", "Browser"}}) {
            const QString contents = dir.filePath(QString("apps/") + folder + "/Contents");
            QDir().mkpath(contents);
            QFile plist(contents + "/Info.plist");
            ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
            // The plist names no icon file, yet the icon test still expects a picture for the mail
            // bundle.
            plist.write(QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>") + id +
                        "</string><key>CFBundleName</key><string>" + name + "</string></dict></plist>");
        }
        auto sources = std::make_shared<system::InstalledApplicationSources>();
        sources->roots = {dir.filePath("apps").toStdString()};
        // The workspace is constructed from roots, so roots must be filled first.
        sources->workspace = std::make_shared<system::FolderWorkspace>(sources->roots, sources->bundles);
        sources->searchTool = dir.filePath("no-search-tool").toStdString();
        system::SystemServices s;
        s.vpn = vpn;
        s.appGroups = std::make_shared<system::AppGroupContainers>(dir.filePath("groups").toStdString());
        s.interfaces = interfaces;
        s.applications = sources;
        channel = std::make_unique<VpnChannel>(s, scheduler);
        channel->setup(messengers.hostSide());

        InstalledAppDiscoveryDependencies d;
        d.messenger = messengers.appSide();
        d.processes = std::make_shared<QtProcessRunner>();
        d.scheduler = std::make_shared<QtScheduler>();
        // These two paths name things this SetUp never creates, so the applications the tests see
        // have to come through the channel.
        d.macAppFolders = {dir.filePath("no-folder").toStdString()};
        d.searchTool = dir.filePath("no-search-tool").toStdString();
        discovery = std::make_shared<InstalledAppDiscovery>(d);
    }

    void createStateWithDiscovery() {
        HomePageDependencies d = dependencies();
        d.appDiscovery = discovery;
        state = std::make_unique<HomePageState>(std::move(d));
    }

    template <class T>
    T await(QCoro::Task<T> task) {
        return runTask(std::move(task), std::chrono::seconds(20));
    }

    std::shared_ptr<InstalledAppDiscovery> discovery;
};

std::vector<std::string> idsOf(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.id);
    return out;
}

TEST_F(InstalledAppsPageTest, PagesGrowTheKnownApplicationsAndTheFirstOffersTheSelectedOnes) {
    createStateWithDiscovery();
    // Three identifiers lead to one placeholder: the first matches the installed com.example.mail
    // when case is ignored, and the last two are one application, kept in its first spelling. The
    // page is then 3 found plus 1 offered.
    state->setSelectedAppIds({"COM.EXAMPLE.MAIL", "org.gone.App", "org.gone.app"});
    std::vector<HomeInstalledApps> updates;
    auto subscription = state->installedApps().subscribe([&](const HomeInstalledApps& a) { updates.push_back(a); });
    // Anything delivered before this point is dropped, so the count below covers the page load
    // alone.
    updates.clear();

    const InstalledAppPage first = await(state->loadInstalledAppsPage());
    EXPECT_EQ(idsOf(first.apps), (std::vector<std::string>{"com.example.browser", "com.example.editor", "com.example.mail", "org.gone.App"}));
    // The total counts what the listing found, not the placeholder, so it is 3 beside four rows.
    EXPECT_EQ(first.total, 3);
    EXPECT_EQ(first.apps[3].name, "org.gone.App");
    EXPECT_EQ(first.apps[3].detail, "org.gone.App");
    ASSERT_EQ(updates.size(), 1u);  // the merge and the flag in one update
    EXPECT_TRUE(updates[0].appsLoaded);
    // The placeholder was only offered on the page; it does not become a known application.
    EXPECT_EQ(idsOf(state->knownApps()), (std::vector<std::string>{"com.example.browser", "com.example.editor", "com.example.mail"}));

    // A search adds no placeholders and keeps what is known.
    const InstalledAppPage search = await(state->loadInstalledAppsPage(1, "edit"));
    EXPECT_EQ(idsOf(search.apps), (std::vector<std::string>{"com.example.editor"}));
    EXPECT_EQ(state->knownApps().size(), 3u);
    // The three bundles fit on the first page, so the second is empty. The selected org.gone.App
    // is not offered again here, although the query is blank.
    EXPECT_TRUE(await(state->loadInstalledAppsPage(2, "")).apps.empty());

    // A placeholder is named as the known application of its identifier.
    state->setSelectedAppIds({"COM.EXAMPLE.MAIL"});
    // The identifier keeps the spelling of the selection, while the name is looked up among the
    // known applications with case ignored.
    const auto offered = state->withSelectedApps({});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, "COM.EXAMPLE.MAIL");
    EXPECT_EQ(offered[0].name, "Mail");
}

TEST_F(InstalledAppsPageTest, TheFullListLoadsOnceIntoTheKnownApplications) {
    createStateWithDiscovery();
    std::vector<HomeInstalledApps> updates;
    auto subscription = state->installedApps().subscribe([&](const HomeInstalledApps& a) { updates.push_back(a); });

    auto first = state->loadInstalledApps();
    // The flag is already set when the call returns, before the task is waited for. The second
    // call depends on that to see a load in progress.
    EXPECT_TRUE(state->appsLoading());
    // A second call while the first runs, and one after it, do nothing.
    auto second = state->loadInstalledApps();
    runTask(std::move(first), std::chrono::seconds(20));
    runTask(std::move(second));
    runTask(state->loadInstalledApps());
    // One update for the start and one for the end. Another load by the second or third call would
    // add to them.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates[0].appsLoading);
    EXPECT_FALSE(updates[1].appsLoading);
    EXPECT_TRUE(updates[1].appsLoaded);
    EXPECT_EQ(idsOf(state->knownApps()), (std::vector<std::string>{"com.example.browser", "com.example.editor", "com.example.mail"}));
}

TEST_F(InstalledAppsPageTest, AClosedScreenStillGetsItsPageButTheStateIsLeftAlone) {
    createStateWithDiscovery();
    auto task = state->loadInstalledAppsPage();
    // The task is still unfinished when its state goes, so the rest of it must manage without the
    // state.
    state.reset();
    EXPECT_EQ(await(std::move(task)).apps.size(), 3u);
}

TEST_F(InstalledAppsPageTest, KnownApplicationsAreNeverReplaced) {
    auto app = [](const char* id, const char* name) {
        InstalledApp a;
        a.id = id;
        a.name = name;
        return a;
    };
    // Identifiers are compared without case. "a" matches the known "A" and is dropped, "b" is new
    // and is added, and "B" then matches the "b" added from the same list.
    const auto merged = HomePageState::mergeKnownApps({app("A", "Alpha")}, {app("a", "Other"), app("b", "Beta"), app("B", "Again")});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].name, "Alpha");
    EXPECT_EQ(merged[1].name, "Beta");
}

TEST_F(InstalledAppsPageTest, AnIconComesBackAsASmallPngAndAMissingOneAsNone) {
    // Only the identifier is filled in, so the bundle has to be found without a path.
    InstalledApp mail;
    mail.id = "com.example.mail";
    const auto bytes = await(discovery->loadIcon(mail));
    ASSERT_TRUE(bytes.has_value());
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(*bytes, "PNG"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_TRUE(icon.hasAlphaChannel());
    // An image with an alpha channel can still be opaque everywhere; a corner with alpha 0 shows
    // real transparency.
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);

    InstalledApp missing;
    missing.id = "org.not.installed";
    // The path lies under the listed root but no such bundle was made, so neither identifier nor
    // path leads anywhere. The answer is an empty optional, not an exception.
    missing.path = dir.filePath("apps/Gone.app").toStdString();
    EXPECT_EQ(await(discovery->loadIcon(missing)), std::nullopt);
}

}  // namespace
}  // namespace zelvo::testing
