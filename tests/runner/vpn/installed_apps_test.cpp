// The installed applications and their icons over the channel, against fixture bundle trees on disk,
// fake search tools (scripts) and a table-driven bundle reader and workspace.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/standard_message_codec.h"
#include "engine/core/logger.h"
#include "macos/Runner/vpn/vpn_channel.h"
#include "testing/system_fakes/fake_vpn_system.h"
#include "testing/system_fakes/fixed_interface_addresses.h"
#include "testing/system_fakes/fixed_workspace.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using system::InstalledApplicationSources;

const std::string kOwnId = "com.quennaford.zelvo";

// Tests fill `sources` and `workspace` first and then use call() or list(), which build the
// channel on first use. A test that changes the sources after that resets `channel`, so that the
// next call builds a new one from them.
class InstalledAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sources->ownBundleIdentifier = kOwnId;
        sources->workspace = workspace;
        // Points at a file that does not exist, so a test that sets no tool of its own cannot run
        // a real search on the machine.
        sources->searchTool = dir.filePath("no-such-tool").toStdString();
    }

    // A bundle folder with an Info.plist holding `keys` (text values), or none when `keys` is empty
    // and `withPlist` is false.
    QString bundle(const QString& relative, const std::vector<std::pair<std::string, std::string>>& keys,
                   bool withPlist = true) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(path + "/Contents");
        // `withPlist` alone decides this: empty `keys` with it still give a plist that holds the
        // two fixed entries below.
        if (withPlist) {
            QFile plist(path + "/Contents/Info.plist");
            EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
            QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
            // Keys and values go in without XML escaping, so a fixture's text must not contain
            // characters such as < or &.
            for (const auto& [key, value] : keys)
                text += "<key>" + QByteArray::fromStdString(key) + "</key><string>" + QByteArray::fromStdString(value) +
                        "</string>\n";
            // Each plist also carries a boolean and an integer, so the reader has to cope with
            // values that are not text.
            text += "<key>LSUIElement</key><true/>\n<key>CFBundleVersionNumber</key><integer>7</integer>\n";
            text += "</dict>\n</plist>\n";
            plist.write(text);
        }
        // The cleaned form is what the tests compare with the paths in the answers and hand to the
        // workspace and the scripts.
        return QDir::cleanPath(path);
    }

    // An executable script standing in for the search tool.
    std::string tool(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // Closing writes out the buffered text and gives up the write handle before the script is
        // run. Linux can refuse to execute a file that is still open for writing.
        file.close();
        // The script is started directly through its #! line, which needs the execute bit.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path.toStdString();
    }

    // Only the VPN, the app groups and the interfaces are fixed here. The applications come from
    // the shared `sources` object, in the state the test has given it by now.
    void startChannel() {
        system::SystemServices s;
        s.vpn = std::make_shared<system::FakeVpnSystem>(scheduler);
        s.appGroups = std::make_shared<system::AppGroupContainers>(dir.filePath("groups").toStdString());
        s.interfaces = std::make_shared<system::FixedInterfaceAddresses>();
        s.applications = sources;
        channel = std::make_unique<VpnChannel>(s, scheduler);
        channel->setup(messengers.hostSide());
    }

    // Sends the request as encoded bytes, as the app would, and runs the event loop until the
    // callback has filled `reply`. After 20 seconds it throws, which ends the test at once instead
    // of reading an empty optional.
    MethodReply call(const std::string& method, EncodableValue arguments = {}) {
        if (!channel) startChannel();
        std::optional<MethodReply> reply;
        messengers.appSide()->send(VpnChannel::kChannelName,
                                   StandardMessageCodec::encodeMethodCall({method, std::move(arguments)}),
                                   [&](ByteBuffer bytes) { reply = StandardMessageCodec::decodeEnvelope(bytes); });
        if (!spinUntil([&] { return reply.has_value(); }, std::chrono::seconds(20)))
            throw std::runtime_error("no answer to " + method);
        return *reply;
    }

    // The default argument is an empty map, which asks for no icons. An answer that is no list
    // throws, because the pointer from asList() is dereferenced next.
    EncodableList list(EncodableValue arguments = EncodableValue(EncodableMap{})) {
        MethodReply reply = call("listInstalledApps", std::move(arguments));
        EXPECT_TRUE(reply.isSuccess()) << reply.errorCode;
        const EncodableList* apps = reply.result.asList();
        if (!apps) throw std::runtime_error("listInstalledApps did not answer a list");
        return *apps;
    }

    // Gives one text per application, so positions match the list: text as it is, booleans as
    // "true" or "false", and "-" for a missing key or another type. Each entry must be a map.
    static std::vector<std::string> field(const EncodableList& apps, const char* key) {
        std::vector<std::string> out;
        for (const auto& app : apps) {
            const EncodableValue* v = app.asMap()->find(key);
            out.push_back(v && v->asString() ? *v->asString() : v && v->asBool() ? (*v->asBool() ? "true" : "false") : "-");
        }
        return out;
    }

    // Text that is not a readable PNG, or a value that is not text, gives a null image. Its size
    // then differs from 48 x 48, so the callers' size checks fail as they should.
    static QImage decodeIcon(const EncodableValue& value) {
        const std::string* text = value.asString();
        if (!text) return {};
        QImage image;
        image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(*text)), "PNG");
        return image;
    }

    // Members are destroyed in reverse order, so the channel goes before the messengers, sources
    // and scheduler it was built with, and the folder is removed last.
    QTemporaryDir dir;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<InstalledApplicationSources> sources = std::make_shared<InstalledApplicationSources>();
    std::shared_ptr<system::FixedWorkspace> workspace = std::make_shared<system::FixedWorkspace>();
    EngineMessenger messengers;
    std::unique_ptr<VpnChannel> channel;
    LogCapture log;
};

// Each bundle below isolates one rule of the scan, and the six names expected at the end are the
// ones that pass. An entry that is wrongly kept or dropped therefore shows up by name.
TEST_F(InstalledAppsTest, FolderScanListsEachVisibleBundleOnceWithItsNameRules) {
    const QString apps = bundle("Applications/Zed.app", {{"CFBundleIdentifier", "dup.id"}, {"CFBundleDisplayName", "  Zed \n"}});
    // It has no name keys, so the folder name without ".app" is used. It also shows that the scan
    // descends through ordinary folders.
    bundle("Applications/Sub/Folder/Deep.app", {{"CFBundleIdentifier", "com.deep"}});
    bundle("Applications/Outer.app", {{"CFBundleIdentifier", "com.outer"}, {"CFBundleName", "Outer"}});
    // A bundle inside another bundle is not listed: the scan stops at Outer.app.
    bundle("Applications/Outer.app/Contents/Library/LoginItems/Inner.app", {{"CFBundleIdentifier", "com.inner"}});
    // Hidden entries are passed over in both forms: a bundle whose own name starts with a dot, and
    // a normal bundle inside such a folder.
    bundle("Applications/.Hidden.app", {{"CFBundleIdentifier", "com.hidden"}});
    bundle("Applications/.cache/InHidden.app", {{"CFBundleIdentifier", "com.inhidden"}});
    // This bundle and the next two have no usable identifier (key absent, value empty, no plist),
    // and without one a bundle is left out.
    bundle("Applications/NoId.app", {{"CFBundleName", "No id"}});
    bundle("Applications/EmptyId.app", {{"CFBundleIdentifier", ""}});
    bundle("Applications/NoPlist.app", {}, false);
    // The application leaves itself out, and so does its tunnel extension, whose identifier is the
    // own one with ".vpn" added.
    bundle("Applications/Self.app", {{"CFBundleIdentifier", kOwnId}});
    bundle("Applications/Tunnel.app", {{"CFBundleIdentifier", "com.quennaford.zelvo.vpn"}});
    // With no name keys the folder name is used, and ".app" is removed wherever it occurs:
    // "My.apple.app" loses it twice and becomes "Myle".
    bundle("Applications/My.apple.app", {{"CFBundleIdentifier", "com.myle"}});
    // The display name wins because it is present, although blank. Once trimmed it is empty, and
    // the identifier takes its place; CFBundleName "Notes" is not tried.
    bundle("Applications/Blank.app", {{"CFBundleIdentifier", "com.blank"}, {"CFBundleDisplayName", "  "}, {"CFBundleName", "Notes"}});
    // The scan accepts the extension in capitals, unlike the path of an icon request, which must
    // end in ".app".
    bundle("Applications/Upper.APP", {{"CFBundleIdentifier", "com.upper"}, {"CFBundleName", "upper"}});
    // It has the same identifier as Zed.app but lies in a later root, so the first one found stays
    // and this one is dropped.
    bundle("home/Applications/Zed Copy.app", {{"CFBundleIdentifier", "dup.id"}, {"CFBundleName", "Copy"}});
    // A plain file with a bundle's name must not be taken for a bundle.
    QFile plain(dir.filePath("Applications/Plain.app"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The missing folder in the middle must not stop the scan from reaching the root after it.
    sources->roots = {dir.filePath("Applications").toStdString(), dir.filePath("missing").toStdString(),
                      dir.filePath("home/Applications").toStdString()};

    const EncodableList entries = list();
    // The order ignores case: "upper" stands between "Outer" and "Zed", whereas a sort by bytes
    // would put both lower-case names last.
    EXPECT_EQ(field(entries, "name"), (std::vector<std::string>{"com.blank", "Deep", "Myle", "Outer", "upper", "Zed"}));
    // Zed sorts last, so back() is its entry. Comparing the whole map also proves that no further
    // key, such as an icon, is present.
    const EncodableMap& zed = *entries.back().asMap();
    EXPECT_EQ(zed, (EncodableMap{{EncodableValue("id"), EncodableValue("dup.id")},
                                 {EncodableValue("name"), EncodableValue("Zed")},
                                 {EncodableValue("detail"), EncodableValue("dup.id")},
                                 {EncodableValue("path"), EncodableValue(apps.toStdString())},
                                 {EncodableValue("systemApp"), EncodableValue(false)}}));
    // Nothing else runs when the folders gave applications.
    EXPECT_FALSE(log.contains("mdfind"));
}

TEST_F(InstalledAppsTest, IconsComeOnlyWhenAskedForWithABoolean) {
    bundle("Applications/One.app", {{"CFBundleIdentifier", "com.one"}});
    sources->roots = {dir.filePath("Applications").toStdString()};
    // The source is larger than the answer, so the 48 x 48 check below shows that the icon was
    // scaled.
    workspace->icon = QImage(64, 64, QImage::Format_ARGB32);
    workspace->icon.fill(Qt::red);
    // None of these is a map with the boolean true under includeIcons. The text "true" does not
    // count, and a wrong type is treated as a plain request, not as an error.
    for (const EncodableValue& arguments :
         {EncodableValue(), EncodableValue("includeIcons"), EncodableValue(EncodableMap{}),
          EncodableValue(EncodableMap{{EncodableValue("includeIcons"), EncodableValue("true")}}),
          EncodableValue(EncodableMap{{EncodableValue("includeIcons"), EncodableValue(false)}})}) {
        SCOPED_TRACE(arguments.debugText());
        const EncodableList entries = list(arguments);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries[0].asMap()->contains("iconBase64"));
    }
    const EncodableList withIcons = list(EncodableValue(EncodableMap{{EncodableValue("includeIcons"), EncodableValue(true)}}));
    ASSERT_EQ(withIcons.size(), 1u);
    const QImage icon = decodeIcon(*withIcons[0].asMap()->find("iconBase64"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
}

// The sources are tried in turn, the next only when the one before gave no application. The
// identifier in each answer tells which source was used.
TEST_F(InstalledAppsTest, EmptyFoldersFallBackToTheSearchToolThenToTheRunningApplications) {
    const QString found = bundle("elsewhere/Found.app", {{"CFBundleIdentifier", "com.found"}});
    const QString running = bundle("elsewhere/Running.app", {{"CFBundleIdentifier", "com.running"}});
    // The root exists and has folders in it, but none is a bundle, so the scan comes back empty
    // and the fallback begins.
    bundle("Applications/Empty/NoApp.txt.d", {}, false);
    sources->roots = {dir.filePath("Applications").toStdString()};
    // The first running application has no bundle path and must be skipped without losing the
    // second.
    workspace->running = {{std::nullopt}, {running.toStdString()}};
    struct Case {
        const char* name;
        std::string tool;
        std::vector<std::string> ids;
        const char* logLine;  // expected error line, or empty
    };
    // Output is used only from a tool that ran to a clean end. The failing tool prints a valid
    // path but exits with 3, and one invalid byte (octal 377) discards the valid path before it
    // too. The first tool also prints a path where no bundle exists, which is dropped on its own.
    const Case cases[] = {
        {"paths, blank lines dropped", tool("paths", "printf '\\n" + found.toUtf8() + "\\n\\n/no/such/App.app\\n'"),
         {"com.found"}, ""},
        {"a failing tool", tool("fails", "echo " + found.toUtf8() + "; exit 3"), {"com.running"},
         "mdfind app enumeration failed with status 3"},
        {"output that is not UTF-8", tool("latin", "printf '" + found.toUtf8() + "\\377\\n'"), {"com.running"}, ""},
        {"a tool that cannot start", dir.filePath("absent").toStdString(), {"com.running"},
         "mdfind app enumeration failed to start"},
        // The tool prints its query back, so a wrong argument shows as a missing application.
        {"the exact query", tool("query", "[ \"$#\" = 1 ] && [ \"$1\" = 'kMDItemContentTypeTree == \"com.apple.application-bundle\"' ] && echo " + found.toUtf8()),
         {"com.found"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        sources->searchTool = c.tool;
        // Drops the channel of the previous case, so that list() builds a new one with this case's
        // tool.
        channel.reset();
        EXPECT_EQ(field(list(), "id"), c.ids);
        if (*c.logLine) EXPECT_TRUE(log.contains(c.logLine));
    }
}

// Checks both halves of the time limit: the wait ends, and the search then goes on to the running
// applications as it does after any other tool failure.
TEST_F(InstalledAppsTest, AHungSearchToolIsStoppedAndTheCallIsStillAnswered) {
    const QString running = bundle("elsewhere/Running.app", {{"CFBundleIdentifier", "com.running"}});
    sources->roots = {};
    workspace->running = {{running.toStdString()}};
    // Its error stream is never read, so writing much there cannot stall it either.
    sources->searchTool = tool("hangs", "head -c 200000 /dev/zero >&2; exec sleep 30");
    sources->searchTimeout = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(field(list(), "id"), std::vector<std::string>{"com.running"});
    // The bound lies far above the 300 ms limit, to allow for a slow machine, and far below the 30
    // seconds of the sleep, so it fails if the tool is waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(log.contains("mdfind app enumeration timed out"));
}

// Folder, tool and running applications all give nothing here, and that is still a success with an
// empty list, not an error.
TEST_F(InstalledAppsTest, EveryEmptySourceGivesAnEmptyList) {
    sources->roots = {dir.filePath("missing").toStdString()};
    sources->searchTool = tool("nothing", "exit 0");
    EXPECT_TRUE(list().empty());
}

TEST_F(InstalledAppsTest, SystemApplicationsFollowUserOnesAndNamesSortWithoutCase) {
    auto reader = std::make_shared<system::TableBundleReader>();
    // Only a path that begins with /System/ makes a system application. "/Sys/System/Nested.app"
    // has that part further in and counts as the user's.
    reader->add("/System/Applications/Aardvark.app", "sys.a", "Aardvark");
    reader->add("/System/Library/CoreServices/Applications/Finder2.app", "sys.f", "finder");
    reader->add("/Users/x/Applications/beta.app", "user.b", "beta");
    reader->add("/Applications/Alpha.app", "user.a", "Alpha");
    reader->add("/Applications/Twin.app", "user.t1", "Twin");
    reader->add("/Applications/Twin2.app", "user.t2", "Twin");
    reader->add("/Sys/System/Nested.app", "user.n", "Nested");
    sources->bundles = reader;
    sources->roots = {};
    sources->searchTool = tool("nothing", "exit 0");
    // The order is mixed on purpose, so the sorted result cannot come from the order in which the
    // applications were found.
    for (const char* path : {"/System/Applications/Aardvark.app", "/Applications/Twin.app", "/Users/x/Applications/beta.app",
                             "/System/Library/CoreServices/Applications/Finder2.app", "/Applications/Twin2.app",
                             "/Applications/Alpha.app", "/Sys/System/Nested.app"})
        workspace->running.push_back({std::string(path)});
    const EncodableList entries = list();
    // The group comes before the name: Aardvark is a system application and follows Twin. Within
    // the user's group "beta" stands between "Alpha" and "Nested", which a comparison by case
    // would not give.
    EXPECT_EQ(field(entries, "id"),
              (std::vector<std::string>{"user.a", "user.b", "user.n", "user.t1", "user.t2", "sys.a", "sys.f"}));
    EXPECT_EQ(field(entries, "systemApp"),
              (std::vector<std::string>{"false", "false", "false", "false", "false", "true", "true"}));
}

TEST_F(InstalledAppsTest, AnIconRequestFindsTheBundleByPathThenByIdentifier) {
    // The icon name has no extension, while the file saved below is painted.png, so the lookup has
    // to find the picture from the bare name.
    const QString withFile = bundle("Applications/Painted.app", {{"CFBundleIdentifier", "com.painted"}, {"CFBundleIconFile", "painted"}});
    QDir().mkpath(withFile + "/Contents/Resources");
    // This format has no alpha channel. The alpha found in the answer must therefore come from the
    // square it is drawn into.
    QImage picture(100, 60, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(withFile + "/Contents/Resources/painted.png"));
    const QString plain = bundle("Applications/Plain.app", {{"CFBundleIdentifier", "com.plain"}, {"CFBundleName", "Plain"}});
    const QString shouting = bundle("Applications/Shouting.APP", {{"CFBundleIdentifier", "com.shouting"}});
    sources->roots = {dir.filePath("Applications").toStdString()};
    // Replaces the fixed workspace with one that looks for bundles in the given folders, which the
    // lookups by identifier below depend on.
    sources->workspace = std::make_shared<system::FolderWorkspace>(sources->roots, sources->bundles);

    auto icon = [&](EncodableValue arguments) { return decodeIcon(call("loadInstalledAppIcon", std::move(arguments)).result); };
    // A nullopt leaves its key out altogether, so the cases can tell an absent value from a blank
    // one.
    auto args = [](std::optional<std::string> path, std::optional<std::string> id) {
        EncodableMap m;
        if (path) m.set(EncodableValue("path"), EncodableValue(*path));
        if (id) m.set(EncodableValue("bundleId"), EncodableValue(*id));
        return EncodableValue(std::move(m));
    };
    // The bundle's own picture, scaled into the square.
    const QImage painted = icon(args(" \n" + withFile.toStdString() + "\n ", std::nullopt));
    ASSERT_EQ(painted.size(), QSize(48, 48));
    EXPECT_TRUE(painted.hasAlphaChannel());
    EXPECT_EQ(painted.pixelColor(24, 24), QColor(0, 0, 255));
    // No picture: a drawn tile, transparent around its rounded corners.
    const QImage drawn = icon(args(std::nullopt, "  com.plain "));
    ASSERT_EQ(drawn.size(), QSize(48, 48));
    // The corner pixel lies outside the rounded shape and the centre pixel inside it, so the two
    // together show a tile and not a filled square or an empty image.
    EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(drawn.pixelColor(24, 24).alpha(), 255);

    struct Case {
        const char* name;
        EncodableValue arguments;
        bool found;
    };
    // The path is tried first and the identifier is the fallback. chopped(4) cuts ".app" off
    // before ".APP" is added; that path may not exist at all, so the next case uses a bundle that
    // does exist under such a name.
    const Case cases[] = {
        {"a path in capitals is no path; the identifier finds it", args((plain.chopped(4) + ".APP").toStdString(), "com.plain"), true},
        {"a bundle that is there but ends in \".APP\" is no path either", args(shouting.toStdString(), std::nullopt), false},
        {"a missing bundle, a known identifier", args(dir.filePath("Applications/Gone.app").toStdString(), "com.painted"), true},
        {"an unknown identifier", args(std::nullopt, "com.unknown"), false},
        {"both blank", args(" ", "\n"), false},
        {"neither", args(std::nullopt, std::nullopt), false},
        {"not a map", EncodableValue("com.plain"), false},
        {"values that are not text", EncodableValue(EncodableMap{{EncodableValue("bundleId"), EncodableValue(std::int32_t(3))}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodReply reply = call("loadInstalledAppIcon", c.arguments);
        // An icon that cannot be found is a success with a null result, so the app side needs no
        // error handling for it.
        ASSERT_TRUE(reply.isSuccess());
        EXPECT_EQ(!reply.result.isNull(), c.found);
        if (c.found) EXPECT_EQ(decodeIcon(reply.result).size(), QSize(48, 48));
    }
}

// Drawing happens on the main thread: a call from there draws directly, while a call from another
// thread hands the work over and waits for at most the given time, here 200 ms.
TEST_F(InstalledAppsTest, AnIconNotDrawnInTimeIsNoneAndTheLateOneIsDropped) {
    workspace->icon = QImage(48, 48, QImage::Format_ARGB32);
    workspace->icon.fill(Qt::green);
    const InstalledApps apps(sources, system::SystemLog("test"), std::chrono::milliseconds(200));
    // On the main thread it draws at once.
    EXPECT_TRUE(apps.iconBase64("/Applications/X.app").has_value());
    // From another thread while the main thread is busy (here: waiting for that thread).
    std::optional<std::string> fromWorker = std::string("unset");
    std::thread worker([&] { fromWorker = apps.iconBase64("/Applications/X.app"); });
    // Joining blocks the main thread, so its event loop cannot run the drawing that the worker
    // waits for. The worker gives up after 200 ms, and only then does join() return.
    worker.join();
    EXPECT_EQ(fromWorker, std::nullopt);
    drainEvents();  // the late drawing runs now and goes nowhere
    // With the main thread free, the same call gets its icon.
    std::optional<std::string> second;
    bool done = false;
    std::thread again([&] {
        second = apps.iconBase64("/Applications/X.app");
        done = true;
    });
    // Unlike join(), this keeps the event loop running while it waits, so the drawing asked for by
    // the thread is carried out within the limit.
    EXPECT_TRUE(spinUntil([&] { return done; }));
    again.join();
    EXPECT_TRUE(second.has_value());
}

// Meaningful only where none of the standard folders exists. If one does, the test skips itself,
// because the list would then depend on what is installed there.
TEST(InstalledAppsOfThisMachine, TheDemoBundlesStandInWhereNoApplicationFolderExists) {
    const auto roots = system::standardApplicationRoots(QDir::homePath().toStdString());
    for (const auto& root : roots)
        if (QFileInfo::exists(QString::fromStdString(root))) GTEST_SKIP() << root << " exists on this machine";
    const auto sources = system::SystemServices::installedApplicationsOfThisMachine(system::AppBundle::current());
    // The single root is the folder of demo bundles that replaces the standard ones.
    ASSERT_EQ(sources->roots.size(), 1u);
    const EncodableList apps = InstalledApps(sources, system::SystemLog("test")).list(false);
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(*app.asMap()->find("name")->asString());
    EXPECT_EQ(names, (std::vector<std::string>{"Notebook", "Post Desk", "Skyline Maps", "Streamline Player", "Terminal Deck"}));
}

}  // namespace
}  // namespace zelvo::testing
