// The discovery's Linux branch against fixture folders of desktop entries and icons, the Windows
// scripts' output, and the catalogue listing.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/routing/apps/installed_app_discovery.h"
#include "engine/async/qt_scheduler.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using Strings = std::vector<std::string>;
using D = InstalledAppDiscovery;

// The id is the last path part of the command once a leading env and its assignments are skipped,
// with some browser names shortened, as google-chrome-stable is to chrome. For flatpak and snap
// the application is looked for behind `run`.
TEST(LinuxDesktopEntries, ExecLinesNameTheApplication) {
    // In a flatpak line `--command` wins over the application's id. Without it the id is cut to
    // what follows its last dot, so org.gnome.Calculator gives Calculator and, for snap,
    // chromium-browser.beta gives beta. A plain command is not cut that way: gimp-2.10 stays
    // whole. A line with nothing but options or field codes has no id.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"env LANG=C firefox %u", "firefox"},
        {"/usr/bin/env LANG=C GDK_BACKEND=x11 gimp-2.10 %F", "gimp-2.10"},
        {"/usr/bin/google-chrome-stable %U", "chrome"},
        {"Brave-Browser-Nightly", "brave"},
        {"/opt/microsoft/msedge/microsoft-edge-dev --new-window", "msedge"},
        {"flatpak run --branch=stable --command=firefox org.mozilla.firefox", "firefox"},
        {"flatpak run --command thunderbird org.mozilla.Thunderbird", "thunderbird"},
        {"flatpak run org.gnome.Calculator", "Calculator"},
        // The exported form: options, the application, then its forwarded files.
        {"/usr/bin/flatpak run --branch=stable --arch=x86_64 --file-forwarding org.gnome.Maps @@u %U @@", "Maps"},
        {"flatpak run org.example.Reader https://example.org/docs/start", "Reader"},
        // An option's value written as the next word is not the application.
        {"flatpak run --branch stable org.gnome.Calculator", "Calculator"},
        {"flatpak run --arch x86_64 --filesystem home --env LANG=C --devel org.gnome.Builder", "Builder"},
        {"snap run --experimental spotify", "spotify"},
        {"/snap/bin/snap run chromium-browser.beta %U", "beta"},
        {"\"/opt/My App/run\" --flag", "run"},
        {"sh -c 'echo \\\"hi\\\"'", "sh"},
        {"--only-options", std::nullopt},
        {"%U %f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [exec, id] : cases) {
        SCOPED_TRACE(exec);
        EXPECT_EQ(D::appIdFromExec(exec), id);
    }
    // Either kind of quote keeps blanks and the other kind inside one word, a backslash takes the
    // next character as it is, and the empty pair of quotes adds no word. That leaves five words
    // from six pieces.
    EXPECT_EQ(D::splitExecLine(R"(a "b c" 'd "e"' f\ g "" h\"i)"), (Strings{"a", "b c", "d \"e\"", "f g", "h\"i"}));
}

class LinuxDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Creates the parent folders too and returns the full path. Writing to the same relative path
    // again replaces the content, which the table tests rely on.
    QString file(const QString& relative, const QByteArray& content) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Puts the section line first, so a body given here is always read as part of the main
    // section. Tests of other layouts call file() directly.
    QString entry(const QString& relative, const QByteArray& body) { return file(relative, "[Desktop Entry]\n" + body); }

    // Runs the whole listing with given folders in place of the system's. `home` is passed on as
    // it is, because unset and empty lead to different results.
    std::vector<InstalledApp> list(std::optional<std::string> home, std::vector<std::string> entries, std::vector<std::string> icons) {
        InstalledAppDiscoveryDependencies deps;
        deps.scheduler = std::make_shared<QtScheduler>();
        deps.home = [home] { return home; };
        deps.linuxEntryFolders = std::move(entries);
        deps.linuxIconFolders = std::move(icons);
        InstalledAppDiscovery discovery(deps);
        return runTask(discovery.listAllApps(AppBypassPlatform::linux));
    }

    QTemporaryDir dir;
};

TEST_F(LinuxDiscoveryTest, EntriesAreReadByTheirDesktopEntrySection) {
    const D::IconIndex none;
    // Each call rewrites the same file and reads it back. The icon index is empty and no home is
    // given, so only the text of the entry decides the result.
    auto read = [&](const QByteArray& body) { return D::readDesktopEntry(entry("e.desktop", body).toStdString(), none, std::nullopt); };
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<std::string> id;
        std::string shown;
    };
    // An entry without a `Type` is accepted, but any type other than an application is not.
    // `NoDisplay` and `Hidden` count only when they are exactly "true", so "True" leaves the entry
    // visible. The first `Name` is kept, keys of a later section do not replace earlier ones, and
    // a missing or blank name falls back to the id.
    const Case cases[] = {
        {"plain", "Type=Application\nName=Fire Fox\nExec=firefox %u\n", "firefox", "Fire Fox"},
        {"no type, no name", "Exec=/usr/bin/tool\n", "tool", "tool"},
        {"a link", "Type=Link\nExec=firefox\n", std::nullopt, ""},
        {"not shown", "NoDisplay=true\nExec=firefox\n", std::nullopt, ""},
        {"hidden", "Hidden=true\nExec=firefox\n", std::nullopt, ""},
        {"shown when not exactly true", "NoDisplay=True\nExec=firefox\n", "firefox", "firefox"},
        {"blanks around the equals sign", "Type = Application\nName = Spaced\nExec = spaced-app\n", "spaced-app", "Spaced"},
        {"the first name stays; other sections and localised names are ignored",
         "Name=First\nName[ru]=Первый\nName=Second\nExec=app\n[Desktop Action New]\nExec=other\nName=Action\n", "app", "First"},
        {"comments and keyless lines", "# Exec=commented\n=value\nExec=real\n", "real", "real"},
        {"a blank name", "Name=  \nExec=app\n", "app", "app"},
        {"an id the pattern refuses", "Exec=weird$name\n", std::nullopt, ""},
        {"an empty exec", "Exec=\n", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = read(c.body);
        // Stops the test on a mismatch, since the lines below read both values. The entries that
        // are rightly refused have nothing more to check and are skipped next.
        ASSERT_EQ(app.has_value(), c.id.has_value());
        if (!app) continue;
        EXPECT_EQ(app->id, *c.id);
        EXPECT_EQ(app->detail, *c.id);
        EXPECT_EQ(app->name, c.shown);
        // A desktop entry never fills in the path, and its detail repeats the id.
        EXPECT_EQ(app->path, std::nullopt);
    }
    // Lines before any section belong to none.
    EXPECT_EQ(D::readDesktopEntry(file("pre.desktop", "Exec=before\n[Other]\nExec=x\n").toStdString(), none, std::nullopt),
              std::nullopt);
    // The byte 0xff cannot occur in UTF-8. Text that cannot be decoded is an error for the caller,
    // while an entry that merely is not a visible application gives an empty result.
    EXPECT_THROW(D::readDesktopEntry(file("bad.desktop", "[Desktop Entry]\nExec=a\xff\n").toStdString(), none, std::nullopt),
                 FileSystemError);
}

TEST_F(LinuxDiscoveryTest, OnlyTheFirstPartOfAnOversizedEntryIsRead) {
    const D::IconIndex none;
    // What lies past the bound is never read: not its bytes (here not even UTF-8), nor its keys, nor the
    // line that the bound cuts.
    QByteArray body = "[Desktop Entry]\nExec=early-app\n";
    // Fills up with empty lines to ten bytes before the bound. The next line then has only
    // "Name=Cut A" inside it, so a reader that kept the cut line would call the app "Cut A" and
    // not fall back to its id.
    body += QByteArray(D::kMaxDesktopEntryBytes - body.size() - 10, '\n');
    body += "Name=Cut Across The Bound\n";
    // Three mebibytes of bytes that are not UTF-8. Reading and decoding them would throw, so
    // getting a record at all shows that they were left alone.
    body += QByteArray(3 << 20, '\xff');
    body += "\nName=Late\n";
    const auto app = D::readDesktopEntry(file("huge.desktop", body).toStdString(), none, std::nullopt);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->id, "early-app");
    EXPECT_EQ(app->name, "early-app");
    // A single line longer than the bound leaves nothing to read.
    const QByteArray oneLine = "[Desktop Entry]Exec=x" + QByteArray(D::kMaxDesktopEntryBytes, 'a');
    // The text has no line end, so the bound cuts its only line and that line is dropped. No
    // section is left, which gives an empty result and not an error.
    EXPECT_EQ(D::readDesktopEntry(file("line.desktop", oneLine).toStdString(), none, std::nullopt), std::nullopt);
}

TEST_F(LinuxDiscoveryTest, IconsAreFoundByNameInFolderOrderUpToOneMebibyte) {
    const QString home = dir.filePath("home");
    // The same icon name, in another case, also lies in the theme folder. The home folder comes
    // first in the index below, so its file is the one expected.
    file("home/.local/share/icons/Firefox.png", "home");
    file("usr/icons/hicolor/48x48/apps/firefox.png", "theme");
    file("usr/icons/hicolor/48x48/apps/gimp.svg", "vector");
    file("usr/icons/hicolor/48x48/apps/.hidden.png", "dot");
    file("usr/icons/Adwaita/editor.jpeg", "editor");
    // One byte over the limit of 1048576, so it is refused; the next file has exactly that size
    // and is still read.
    file("usr/icons/Adwaita/big.webp", QByteArray(1048577, 'b'));
    file("usr/icons/Adwaita/max.webp", QByteArray(1048576, 'm'));
    file("usr/icons/Adwaita/empty.png", "");
    // The link points to a readable icon, yet looking up "linked" finds nothing, because links are
    // not taken into the index.
    QFile::link(dir.filePath("usr/icons/Adwaita/editor.jpeg"), dir.filePath("usr/icons/Adwaita/linked.png"));
    const QString absolute = file("opt/app/logo.PNG", "absolute");
    // The hicolor folder is listed by itself and also lies inside usr/icons; the earlier folder
    // decides when a name turns up twice. A folder that does not exist is passed over without an
    // error.
    const auto index = D::indexLinuxIcons({(home + "/.local/share/icons").toStdString(), dir.filePath("usr/icons/hicolor").toStdString(),
                                           dir.filePath("usr/icons").toStdString(), dir.filePath("missing").toStdString()});
    struct Case {
        std::string icon;
        std::optional<QByteArray> bytes;
    };
    // A name is trimmed and compared without regard to case, and it has to come without its
    // ending: "editor" is found and "editor.jpeg" is not. The svg file is not offered for "gimp".
    // A full path skips the index and is read directly, with its ending in either case.
    const Case cases[] = {
        {"firefox", QByteArray("home")}, {" FireFox ", QByteArray("home")}, {"editor", QByteArray("editor")},
        {"editor.jpeg", std::nullopt},   {"gimp", std::nullopt},            {"linked", std::nullopt},
        {"big", std::nullopt},           {"max", QByteArray(1048576, 'm')}, {"empty", std::nullopt},
        {absolute.toStdString(), QByteArray("absolute")}, {dir.filePath("opt/app/none.png").toStdString(), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        EXPECT_EQ(D::readLinuxIcon(c.icon, index), c.bytes);
    }
}

TEST_F(LinuxDiscoveryTest, AListingWalksTheFoldersAndKeepsTheFirstOfAName) {
    const std::string home = dir.filePath("home").toStdString();
    file("usr/pixmaps/terminal.png", "pic");
    // The id comes from the command, gnome-terminal, and not from the file name. `Icon` is looked
    // up in the pixmaps folder, which is how this app gets its bytes.
    entry("usr/applications/org.gnome.Terminal.desktop", "Name=Terminal\nExec=gnome-terminal\nIcon=terminal\n");
    entry("usr/applications/kde/firefox.desktop", "Name=Firefox\nExec=firefox %u\n");
    file("usr/applications/notes.txt", "Exec=ignored");
    // Its text is not UTF-8, so reading it throws. The name sorts after the good entries and
    // before zzz-after, which puts the failure between them.
    file("usr/applications/zz-broken.desktop", "[Desktop Entry]\nExec=\xff\n");
    entry("usr/applications/zzz-after.desktop", "Exec=after\n");
    entry("home/.local/share/applications/my-firefox.desktop", "Name=My Firefox\nExec=firefox\n");
    entry("home/.local/share/applications/editor.desktop", "Name=editor\nExec=/opt/editor/bin/editor\n");
    // The system folder is walked first, and the first record of an id is the one that stays.
    const std::vector<std::string> entries{dir.filePath("usr/applications").toStdString(), home + "/.local/share/applications"};
    const std::vector<std::string> icons{dir.filePath("usr/pixmaps").toStdString()};

    const auto apps = list(home, entries, icons);
    Strings ids;
    // Adds the system flag to the id, so that a single comparison checks ids, flags and order. The
    // user's editor comes before both system apps.
    for (const auto& app : apps) ids.push_back(app.id + (app.systemApp ? " (system)" : ""));
    // The unreadable entry ends its folder's walk (zzz-after is not read); the system folder's firefox
    // wins over the user's.
    EXPECT_EQ(ids, (Strings{"editor", "firefox (system)", "gnome-terminal (system)"}));
    EXPECT_EQ(apps[1].name, "Firefox");
    EXPECT_EQ(apps[2].iconBytes, QByteArray("pic"));

    // Without HOME every entry is a system one; with an empty HOME none is.
    for (const auto& [name, h, system] : {std::tuple{"unset", std::optional<std::string>(), true},
                                          std::tuple{"empty", std::optional<std::string>(""), false}}) {
        SCOPED_TRACE(name);
        for (const auto& app : list(h, entries, icons)) EXPECT_EQ(app.systemApp, system) << app.id;
    }
    // Unset and empty homes add no folder of their own, leaving the four shared ones. A real home
    // adds two more at the end of the list.
    EXPECT_EQ(D::linuxDesktopEntryFolders(std::nullopt).size(), 4u);
    EXPECT_EQ(D::linuxDesktopEntryFolders(std::string()).size(), 4u);
    EXPECT_EQ(D::linuxDesktopEntryFolders(std::string("/h")),
              (Strings{"/usr/share/applications", "/usr/local/share/applications", "/var/lib/snapd/desktop/applications",
                       "/var/lib/flatpak/exports/share/applications", "/h/.local/share/applications",
                       "/h/.local/share/flatpak/exports/share/applications"}));
    // Icons are searched the other way round from entries: the home folder comes first, so a
    // user's icon wins over the system's, while the system's entry wins over the user's.
    EXPECT_EQ(D::linuxIconFolders(std::string("/h")).front(), "/h/.local/share/icons");
    EXPECT_EQ(D::linuxIconFolders(std::nullopt).front(), "/usr/share/pixmaps");
}

TEST(WindowsScripts, OutputIsOneObjectOrAListOfThem) {
    struct Case {
        const char* name;
        int exit;
        std::string output;
        Strings ids;
    };
    // These are raw strings, so the doubled backslash is JSON's own escape and the first id comes
    // out as C:\a.exe. A record with an empty id is dropped. The exit code is checked as well as
    // the text: a failed script gives nothing even though its output is well formed, and blank or
    // broken output gives an empty list and not an error.
    const Case cases[] = {
        {"a list", 0, R"([{"id":"C:\\a.exe","name":"A","systemApp":false},{"id":"","name":"none"}])", {"C:\\a.exe"}},
        {"one object", 0, R"( {"id":"C:\\Windows\\b.exe","name":"B","systemApp":true,"iconBase64":null} )", {"C:\\Windows\\b.exe"}},
        {"a failed script", 1, R"([{"id":"x"}])", {}},
        {"nothing printed", 0, "  \r\n", {}},
        {"malformed", 0, "[{", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings ids;
        for (const auto& app : D::parseWindowsAppJson(c.exit, c.output)) ids.push_back(app.id);
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_TRUE(D::parseWindowsAppJson(0, R"({"id":"C:\\Windows\\b.exe","systemApp":true})")[0].systemApp);
    // JSON that parses but holds something other than an object does throw, unlike text that does
    // not parse at all.
    EXPECT_THROW(D::parseWindowsAppJson(0, R"([{"id":"a"}, 5])"), FormatError);
    // Both scripts print JSON and take no outside input.
    for (const char* script : {D::windowsShortcutScript(), D::windowsProcessScript()})
        EXPECT_NE(std::string(script).find("ConvertTo-Json -Compress"), std::string::npos);
}

TEST(CatalogListing, ItemsBecomeRecordsOnceEach) {
    InstalledAppDiscoveryDependencies deps;
    std::vector<std::pair<int, std::string>> asked;
    // The lambda is a coroutine, so its capture lives in the function object and not in the task;
    // `deps` holds that object until the test ends. `query` is taken by value so that the task
    // owns its text.
    deps.catalog = [&asked](int page, std::string query) -> QCoro::Task<AppCatalogPage> {
        asked.emplace_back(page, query);
        AppCatalogPage found;
        // The second item repeats the first id in capitals and must be dropped, even though its
        // name differs.
        found.items = {{"com.a", "A", "video", std::string("https://x/a.jpg")}, {"COM.A", "A again", "video", std::nullopt},
                       {"com.b", "B", "games", std::nullopt}};
        // These figures do not follow from the three items, so finding them again in the result
        // shows that they come from the catalogue and are not counted anew.
        found.page = 2;
        found.pageSize = 3;
        found.total = 40;
        co_return found;
    };
    InstalledAppDiscovery discovery(deps);
    const InstalledAppPage page = runTask(discovery.listApps(AppBypassPlatform::ios, 2, " tube "));
    // One request is made, and the query arrives with its blanks: for this platform the searching
    // is left to the catalogue.
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{2, " tube "}}));
    ASSERT_EQ(page.apps.size(), 2u);
    // The detail repeats the id, and the item's category does not appear in the record. The item's
    // image address becomes the icon address, with no bytes loaded.
    EXPECT_EQ(page.apps[0], (InstalledApp{"com.a", "A", "com.a", std::nullopt, "https://x/a.jpg", std::nullopt, false}));
    EXPECT_EQ(page.apps[1].id, "com.b");
    // The total stays at 40 although a repeated item was removed from this page.
    EXPECT_EQ(std::tie(page.page, page.pageSize, page.total), std::make_tuple(2, 3, 40));
}

}  // namespace
}  // namespace zelvo
