// The discovery's macOS path and its shared steps: the installed-app map, the reply list, de-duplication
// and order, query and paging, and the fall-back chain native listing → folder scan → search tool,
// against a channel handler of the test's own, fixture bundles and fake property-list and search tools.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/routing/apps/installed_app_discovery.h"
#include "engine/async/qt_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "plugins/qt_process_runner.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using Strings = std::vector<std::string>;

EncodableValue text(const char* s) { return EncodableValue(std::string(s)); }

// A null value is still stored under its key, so a table can tell a key that is present with null
// from a key that is left out, as the `id` cases below need.
EncodableMap entry(std::initializer_list<std::pair<const char*, EncodableValue>> fields) {
    EncodableMap map;
    for (const auto& [k, v] : fields) map.set(EncodableValue(k), v);
    return map;
}

// Keeps the order and any repeats, so comparing the result with a list checks the sorting and the
// number of records as well as the ids.
Strings idsOf(const std::vector<InstalledApp>& apps) {
    Strings out;
    for (const auto& app : apps) out.push_back(app.id);
    return out;
}

// Each row gives one platform map and the whole record expected from it, so a field that should
// stay unset is checked along with those that are set.
TEST(InstalledAppMap, FieldsFollowTheirKeysInOrder) {
    struct Case {
        const char* name;
        EncodableMap map;
        InstalledApp expected;
    };
    // The length is given because the text is a byte string: four bytes, 0x89 and then P, N and G.
    // The same bytes are encoded for the first case's map and expected back in its record.
    const QByteArray png = QByteArray("\x89PNG", 4);
    // The expected values stand in the order id, name, detail, path, icon address, icon bytes,
    // system flag. A key that is present and not null settles its field even when its value is
    // unusable: the blank `id` yields "" although `bundleId` holds com.b, and the text "true"
    // under `systemApp` yields false although `isSystemApp` is true. Only a missing or null key
    // lets the next one be tried, so a null `id` gives way to `packageName`.
    const Case cases[] = {
        {"the program's keys",
         entry({{"id", text(" com.a ")}, {"name", text(" Alpha\n")}, {"detail", text("com.a")}, {"path", text("/Applications/A.app")},
                {"systemApp", EncodableValue(true)}, {"iconBase64", EncodableValue(png.toBase64().toStdString())}}),
         {"com.a", "Alpha", "com.a", "/Applications/A.app", std::nullopt, png, true}},
        {"an empty id wins over bundleId; the name falls back to it",
         entry({{"id", text("  ")}, {"bundleId", text("com.b")}}), {"", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}},
        {"a null id is absent; other platforms' keys",
         entry({{"id", EncodableValue()}, {"packageName", text("org.pkg")}, {"appName", text("Pkg")}, {"iconUrl", text(" https://x/i.png ")},
                {"isSystemApp", EncodableValue(true)}}),
         {"org.pkg", "Pkg", std::nullopt, std::nullopt, "https://x/i.png", std::nullopt, true}},
        {"text forms of other values; blank values are none; the text true is not true",
         entry({{"id", EncodableValue(std::int32_t(42))}, {"name", text(" ")}, {"detail", text(" ")}, {"path", EncodableValue()},
                {"systemApp", text("true")}, {"isSystemApp", EncodableValue(true)}, {"iconBase64", text("not base64!")}}),
         {"42", "42", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstalledApp::fromJson(c.map), c.expected);
    }
}

TEST(InstalledAppMap, IconTextDecodesOnlyWhenItIsBase64) {
    // Blanks and line ends around the text are dropped before decoding; what is left, aGVsbG8=, is
    // the base64 form of "hello".
    EXPECT_EQ(decodeIconBase64(text(" aGVsbG8= \n")), QByteArray("hello"));
    // None of these may throw or give partial bytes. One stray character refuses the whole text,
    // so "aGVsbG8=!" gives no icon although its first eight characters would decode, and a value
    // that is not text is refused even when it already holds bytes.
    for (const EncodableValue& v : {text(""), text("   "), text("a$b="), text("aGVsbG8=!"), EncodableValue(),
                                    EncodableValue(std::int32_t(5)), EncodableValue(std::vector<std::uint8_t>{1, 2})})
        EXPECT_EQ(decodeIconBase64(v), std::nullopt) << v.debugText();
}

TEST(InstalledAppList, RepliesDedupeAndSort) {
    // A reply that is not a list counts as an empty one, while a list with an element that is not
    // a map throws. The good first element does not save the second reply, as no partial list is
    // returned.
    EXPECT_TRUE(InstalledAppDiscovery::parseAppList(text("x")).empty());
    EXPECT_THROW(InstalledAppDiscovery::parseAppList(EncodableValue(EncodableList{EncodableValue(entry({{"id", text("a")}})), text("b")})),
                 FormatError);
    // The first map has an empty `id`, which wins over its `bundleId`, so the record ends up
    // without an id and is dropped from the list.
    const auto parsed = InstalledAppDiscovery::parseAppList(EncodableValue(EncodableList{
        EncodableValue(entry({{"id", text("")}, {"bundleId", text("dropped")}})), EncodableValue(entry({{"id", text("kept")}}))}));
    EXPECT_EQ(idsOf(parsed), Strings{"kept"});

    auto app = [](const char* id, const char* name, bool system) {
        InstalledApp a;
        a.id = id;
        a.name = name;
        a.systemApp = system;
        return a;
    };
    // Ids are compared without regard to case, so com.example.app repeats com.Example.App and
    // goes. The rest sort with system apps last and then by name, again ignoring case: alpha comes
    // before Beta, which a plain byte comparison would reverse. Яблоко follows the Latin names,
    // and Aardvark comes last only because it is a system app.
    const auto sorted = InstalledAppDiscovery::dedupeAndSort(
        {app("sys.z", "Aardvark", true), app("com.Example.App", "Zeta", false), app("b", "Beta", false),
         app("com.example.app", "First", false), app("a", "alpha", false), app("c", "Яблоко", false)});
    EXPECT_EQ(idsOf(sorted), (Strings{"a", "b", "com.Example.App", "c", "sys.z"}));
    EXPECT_EQ(sorted[2].name, "Zeta");  // the first of a repeated id survives whole
}

// Tests change `deps` and the fixture folders first and then call listAll(), which builds its
// discovery from the settings of that moment.
class MacDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The discovery talks through the app side and `host` through the host side of the same
        // messenger, which is how a call from one reaches the handler set on the other.
        deps.messenger = messengers.appSide();
        deps.processes = std::make_shared<QtProcessRunner>();
        deps.scheduler = std::make_shared<QtScheduler>();
        // Long enough for any answer that comes; the cases without an answer shorten them.
        deps.listTimeout = std::chrono::seconds(5);
        deps.iconTimeout = std::chrono::seconds(5);
        // No home folder is given, and both app folders lie inside the temporary one, so the scan
        // does not depend on what is installed on the machine that runs the tests.
        deps.home = [] { return std::optional<std::string>(); };
        deps.macAppFolders = {dir.filePath("Applications").toStdString(), dir.filePath("System/Applications").toStdString()};
        // The property-list tool prints the fixture's Info.plist, which the tests write as JSON.
        deps.propertyListTool = tool("plutil", "[ \"$1 $2 $3 $4\" = '-convert json -o -' ] && [ $# = 5 ] || exit 9\nexec cat \"$5\"");
        // By default the search tool fails, so a test that gets results from the folders or the
        // native list owes nothing to it. The fall-back test puts its own script here.
        deps.searchTool = tool("mdfind", "exit 1");
    }

    // Writes a shell script that the discovery can start as a tool, and returns its full path.
    // Opening for writing empties an existing file, so calling it again with the same name
    // replaces the script.
    std::string tool(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // The script has to be closed before it is run: closing flushes the buffered text, and a
        // system may refuse to execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path.toStdString();
    }

    // Makes the folder of an app bundle, with its parents, and returns its path. A null `infoJson`
    // leaves Info.plist out altogether, whereas an empty but non-null one would still create an
    // empty file.
    QString bundle(const QString& relative, const QByteArray& infoJson) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(path + "/Contents");
        if (!infoJson.isNull()) {
            QFile plist(path + "/Contents/Info.plist");
            EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
            plist.write(infoJson);
        }
        return path;
    }

    // The program's side answers listInstalledApps with `answer`.
    void native(std::function<void(std::shared_ptr<MethodResult>)> answer) {
        // The call is recorded before it is answered, so tests can check its method and arguments
        // whatever the answer is. Setting a handler replaces the previous one, but `calls` goes on
        // growing until a test clears it.
        host.setMethodCallHandler([answer, this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            calls.push_back(call);
            answer(std::move(result));
        });
    }

    // A new discovery is built for each listing, so a timeout, folder or tool changed between two
    // calls takes effect in the second. An exception from the task comes out of this call.
    std::vector<InstalledApp> listAll() {
        InstalledAppDiscovery discovery(deps);
        return runTask(discovery.listAllApps(AppBypassPlatform::macos));
    }

    QTemporaryDir dir;
    // Must be declared before `host`, whose initialiser uses it; members are built in the order of
    // their declaration.
    EngineMessenger messengers;
    MethodChannel host{"zelvo_vpn/macos", messengers.hostSide()};
    std::vector<MethodCall> calls;
    // Holds the replies that a test leaves open, so that the call stays pending until its limit
    // runs out and can still be answered later.
    std::vector<std::shared_ptr<MethodResult>> unanswered;
    InstalledAppDiscoveryDependencies deps;
};

TEST_F(MacDiscoveryTest, ANativeListIsTakenAsItIs) {
    // This bundle would be found by a scan. Its absence from the result shows that a native list
    // with entries in it is neither replaced by the folders nor merged with them.
    bundle("Applications/Folder.app", R"({"CFBundleIdentifier":"com.folder"})");
    native([](auto result) {
        result->success(EncodableValue(EncodableList{EncodableValue(entry({{"id", text("com.native")}, {"name", text("Native")}}))}));
    });
    EXPECT_EQ(idsOf(listAll()), Strings{"com.native"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "listInstalledApps");
    // The listing asks the program to leave the icons out; they are fetched one at a time through
    // loadIcon().
    EXPECT_EQ(calls[0].arguments, EncodableValue(entry({{"includeIcons", EncodableValue(false)}})));
}

TEST_F(MacDiscoveryTest, NoNativeAnswerFallsBackToTheFolders) {
    bundle("Applications/Folder.app", R"({"CFBundleIdentifier":"com.folder"})");
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<MethodResult>)> answer;
        // Tells whether a handler is set at all. The last case has no function to call, so it must
        // not go through native(), whose handler would call an empty std::function.
        bool handler;
    };
    const Case cases[] = {
        {"an empty list", [](auto r) { r->success(EncodableValue(EncodableList{})); }, true},
        {"a platform error", [](auto r) { r->error("FAILED", "no"); }, true},
        {"not implemented", [](auto r) { r->notImplemented(); }, true},
        {"no answer within the limit", [this](auto r) { unanswered.push_back(r); }, true},
        {"no handler", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the unanswered case has to wait out its limit, so it alone gets a short one. The
        // others keep five seconds, so that a slow machine does not turn their answer into a
        // timeout and pass for the wrong reason.
        deps.listTimeout = std::string(c.name) == "no answer within the limit" ? std::chrono::milliseconds(300)
                                                                                : std::chrono::milliseconds(5000);
        if (c.handler) {
            native(c.answer);
        } else {
            // Removes the handler that the previous case left on the channel; without this the
            // call would still be received.
            host.setMethodCallHandler(nullptr);
        }
        EXPECT_EQ(idsOf(listAll()), Strings{"com.folder"});
    }
    // A late answer changes nothing.
    for (auto& r : unanswered) r->success(EncodableValue(EncodableList{EncodableValue(entry({{"id", text("late")}}))}));
    // Lets the late replies be delivered while the fixture still exists, so that any trouble they
    // cause shows up within this test.
    testing::drainEvents();
}

TEST_F(MacDiscoveryTest, AnotherFailureOfTheNativeReplyReachesTheCaller) {
    // The reply arrives but its content is malformed. Unlike a platform error or a missing answer,
    // this does not lead to the folder scan: the caller gets the FormatError.
    native([](auto r) { r->success(EncodableValue(EncodableList{text("not a map")})); });
    EXPECT_THROW(listAll(), FormatError);
}

// Each bundle below stands for one rule of the scan, and one expected list checks them together: a
// bundle that should be skipped would show up there as an extra id.
TEST_F(MacDiscoveryTest, TheFolderScanReadsEachBundleByItsRules) {
    native([](auto r) { r->success(EncodableValue(EncodableList{})); });
    bundle("Applications/Foo.app", R"({"CFBundleIdentifier":" com.foo "})");
    // The bundle lies two folders down and is still found. Its display name is blank, so the name
    // comes from `CFBundleName`, trimmed to "Notes".
    bundle("Applications/Nested/Deep/Notes.app", R"({"CFBundleIdentifier":"com.notes","CFBundleDisplayName":"  ","CFBundleName":" Notes "})");
    bundle("Applications/Outer.app", R"({"CFBundleIdentifier":"com.outer","CFBundleDisplayName":"Outer One"})");
    // An app inside another app's bundle is not listed; com.inner is missing from the result
    // because the scan does not go into Outer.app.
    bundle("Applications/Outer.app/Contents/Helpers/Inner.app", R"({"CFBundleIdentifier":"com.inner"})");
    bundle("Applications/NoPlist.app", QByteArray());
    bundle("Applications/BlankId.app", R"({"CFBundleIdentifier":"  ","CFBundleName":"Blank"})");
    bundle("Applications/NoId.app", R"({"CFBundleName":"Nothing"})");
    // This id and the one on the next bundle are left out although both property lists are
    // complete, so the program and its tunnel do not appear in their own list.
    bundle("Applications/Self.app", R"({"CFBundleIdentifier":"com.quennaford.zelvo"})");
    bundle("Applications/Tunnel.app", R"({"CFBundleIdentifier":"com.quennaford.zelvo.vpn"})");
    // The fixture's tool prints this text as it is, and it fails to parse. Only this bundle is
    // lost, not the rest of the scan; the same goes for the next one, whose JSON is a list and not
    // an object.
    bundle("Applications/Broken.app", "{not json");
    bundle("Applications/List.app", R"(["com.list"])");
    // A number serves as an id in its text form, "12345". With no name in the property list, the
    // app is called Number, after its folder without the ending.
    bundle("Applications/Number.app", R"({"CFBundleIdentifier":12345})");
    bundle("System/Applications/Clock.app", R"({"CFBundleIdentifier":"com.clock","CFBundleName":"clock"})");
    // The link leads to a bundle with the same id. The checks of name and path below expect the
    // record of the real folder, Foo.app.
    QFile::link(dir.filePath("Applications/Foo.app"), dir.filePath("Applications/Linked.app"));

    const auto apps = listAll();
    // The order is by name, not by id: Foo, Notes, Number, Outer One. The clock comes last because
    // it is a system app, although its name would sort first.
    EXPECT_EQ(idsOf(apps), (Strings{"com.foo", "com.notes", "12345", "com.outer", "com.clock"}));
    const InstalledApp& foo = apps[0];
    EXPECT_EQ(foo.name, "Foo");
    EXPECT_EQ(foo.detail, "com.foo");
    EXPECT_EQ(foo.path, dir.filePath("Applications/Foo.app").toStdString());
    EXPECT_FALSE(foo.systemApp);
    EXPECT_EQ(apps[1].name, "Notes");
    EXPECT_EQ(apps[2].name, "Number");
    EXPECT_EQ(apps[3].name, "Outer One");
    // The fixture's System folder lies inside the temporary folder, whose path holds "/System/".
    EXPECT_TRUE(apps[4].systemApp);
}

TEST_F(MacDiscoveryTest, AnEmptyScanFallsBackToTheSearchTool) {
    native([](auto r) { r->success(EncodableValue(EncodableList{})); });
    // The folder does not exist, which counts as an empty scan and not as an error, so the listing
    // moves on to the search tool.
    deps.macAppFolders = {dir.filePath("nothing-here").toStdString()};
    const QString a = bundle("elsewhere/A.app", R"({"CFBundleIdentifier":"com.a"})");
    const QString b = bundle("elsewhere/B.app", R"({"CFBundleIdentifier":"com.b"})");
    // The script exits with 4 unless its first argument is exactly this query. It prints B with
    // blanks around it, a path that is no bundle, an empty line and then A, so the result shows
    // that lines are trimmed, useless ones skipped and the apps sorted.
    deps.searchTool = tool("mdfind-ok", "[ \"$1\" = 'kMDItemContentTypeTree == \"com.apple.application-bundle\"' ] || exit 4\nprintf '  " +
                                            b.toUtf8() + "  \\n/not/a/bundle\\n\\n" + a.toUtf8() + "\\n'");
    EXPECT_EQ(idsOf(listAll()), (Strings{"com.a", "com.b"}));
    // A failing tool, one that prints only blanks and one that outlives its limit each end in an
    // empty list and not in an exception. With `exec`, sleep takes the place of the shell, so
    // stopping the tool's process stops the sleep itself.
    for (const char* body : {"exit 2", "printf '   \\n'", "exec sleep 30"}) {
        SCOPED_TRACE(body);
        deps.searchTool = tool("mdfind-bad", body);
        deps.toolTimeout = std::chrono::milliseconds(300);
        EXPECT_TRUE(listAll().empty());
    }
}

TEST_F(MacDiscoveryTest, QueryAndPaging) {
    EncodableList many;
    // 245 numbered apps and the two added below make 247, which fills two pages of 100 and leaves
    // 47 for the third.
    for (int i = 0; i < 245; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "org.app%03d", i);
        many.push_back(EncodableValue(entry({{"id", text(id)}, {"name", text(id)}})));
    }
    many.push_back(EncodableValue(entry({{"id", text("ph.telegra.Telegraph")}, {"name", text("Telegram")}})));
    many.push_back(EncodableValue(entry({{"id", text("com.x")}, {"name", text("X")}, {"detail", text("Teleport helper")}})));
    native([many](auto r) { r->success(EncodableValue(many)); });
    InstalledAppDiscovery discovery(deps);
    auto page = [&](int n, const char* query) { return runTask(discovery.listApps(AppBypassPlatform::macos, n, query)); };

    // The query is trimmed and compared without regard to case. Telegram matches by its name,
    // while X matches only through its detail, "Teleport helper"; `total` counts the matches and
    // not the whole list.
    const auto tele = page(1, "  TELE ");
    EXPECT_EQ(idsOf(tele.apps), (Strings{"ph.telegra.Telegraph", "com.x"}));
    EXPECT_EQ(tele.total, 2);
    struct Case {
        int page;
        int reported;
        std::size_t count;
        bool more;
    };
    // A page below 1 is served and reported as page 1. A page past the end keeps its number and is
    // empty: page 4 would start at entry 301 of 247. Page 3 is the last, since 3 × 100 already
    // covers 247.
    for (const Case& c : {Case{0, 1, 100, true}, Case{-3, 1, 100, true}, Case{2, 2, 100, true}, Case{3, 3, 47, false},
                          Case{4, 4, 0, false}}) {
        SCOPED_TRACE(c.page);
        const auto p = page(c.page, "");
        EXPECT_EQ(p.page, c.reported);
        EXPECT_EQ(p.apps.size(), c.count);
        EXPECT_EQ(p.total, 247);
        EXPECT_EQ(p.pageSize, 100);
        EXPECT_EQ(p.hasMore(), c.more);
    }
}

TEST_F(MacDiscoveryTest, IconsComeFromTheRecordOrFromTheProgram) {
    InstalledAppDiscovery discovery(deps);
    InstalledApp app;
    app.id = "com.a";
    app.iconBytes = QByteArray("own");
    // The program would answer with "hello", so getting "own" back, with no call recorded, shows
    // that the record's own bytes are used without asking.
    native([](auto r) { r->success(text("aGVsbG8=")); });
    EXPECT_EQ(runTask(discovery.loadIcon(app)), QByteArray("own"));
    EXPECT_TRUE(calls.empty());

    struct Case {
        const char* name;
        std::optional<std::string> path;
        EncodableMap sent;
    };
    // A missing path and an empty one send the same arguments: the `path` key is left out, not
    // sent as null or as empty text.
    const Case sends[] = {
        {"no path", std::nullopt, entry({{"bundleId", text("com.a")}})},
        {"an empty path", std::string(), entry({{"bundleId", text("com.a")}})},
        {"a path", std::string("/Applications/A.app"), entry({{"bundleId", text("com.a")}, {"path", text("/Applications/A.app")}})},
    };
    for (const Case& c : sends) {
        SCOPED_TRACE(c.name);
        calls.clear();
        InstalledApp asked;
        asked.id = "com.a";
        asked.path = c.path;
        // The field is set but holds no bytes. That counts as having no icon, so the program is
        // asked all the same.
        asked.iconBytes = QByteArray();
        EXPECT_EQ(runTask(discovery.loadIcon(asked)), QByteArray("hello"));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "loadInstalledAppIcon");
        EXPECT_EQ(calls[0].arguments, EncodableValue(c.sent));
    }
    // Whatever goes wrong with an icon ends in no icon and never in an exception, which sets this
    // apart from the listing, where a malformed reply is thrown to the caller.
    const std::pair<const char*, std::function<void(std::shared_ptr<MethodResult>)>> none[] = {
        {"null", [](auto r) { r->success(); }},
        {"blank", [](auto r) { r->success(text("  ")); }},
        {"not base64", [](auto r) { r->success(text("@@@")); }},
        {"not text", [](auto r) { r->success(EncodableValue(std::int32_t(1))); }},
        {"a platform error", [](auto r) { r->error("E"); }},
        {"not implemented", [](auto r) { r->notImplemented(); }},
        {"no answer in time", [this](auto r) { unanswered.push_back(r); }},
    };
    for (const auto& [name, answer] : none) {
        SCOPED_TRACE(name);
        native(answer);
        deps.iconTimeout = std::string(name) == "no answer in time" ? std::chrono::milliseconds(300)
                                                                    : std::chrono::milliseconds(5000);
        // Built after the limit is changed, so that the case without an answer runs with the short
        // one.
        InstalledAppDiscovery asking(deps);
        InstalledApp asked;
        asked.id = "com.a";
        EXPECT_EQ(runTask(asking.loadMacIcon(asked)), std::nullopt);
    }
}

TEST_F(MacDiscoveryTest, AnAndroidListingOnThisProgramFailsWithTheMissingHandler) {
    InstalledAppDiscovery discovery(deps);
    // Nothing listens on the Android channel yet, and the fixture's `host` is on another one.
    // There is no fall-back for this platform, so the missing handler reaches the caller as an
    // error.
    EXPECT_THROW(runTask(discovery.listAllApps(AppBypassPlatform::android)), MissingPluginError);
    MethodChannel platform{"zelvo_vpn/platform", messengers.hostSide()};
    platform.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<MethodResult> r) {
        // The Android call carries no arguments, unlike the macOS one with its `includeIcons`
        // flag. The reply below is in reverse order, so the expected list also shows that it gets
        // sorted.
        EXPECT_TRUE(call.arguments.isNull());
        r->success(EncodableValue(EncodableList{EncodableValue(entry({{"packageName", text("org.b")}, {"appName", text("b")}})),
                                                EncodableValue(entry({{"packageName", text("org.a")}, {"appName", text("a")}}))}));
    });
    EXPECT_EQ(idsOf(runTask(discovery.listAllApps(AppBypassPlatform::android))), (Strings{"org.a", "org.b"}));
}

}  // namespace
}  // namespace zelvo
