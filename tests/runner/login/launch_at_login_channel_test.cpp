// The launch-at-login channel over a real channel pair with the fake login item, and the XDG
// autostart adapter in a temporary home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "engine/core/errors.h"
#include "macos/Runner/login/launch_at_startup_channel.h"
#include "testing/system_fakes/fake_login_item_service.h"
#include "macos/system/login_items/xdg_autostart_login_item.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using system::LoginItemStatus;
using testing::runTask;

// Launch at login is tested from two ends: method calls over a messenger pair reach a login item
// on the host side, and the autostart item works on real files in temporary folders. This fixture
// puts a fake item behind the channel, and tests set its fields to choose the next answer and read
// its counters afterwards. Later tests put the autostart item behind the same channel, so that
// trouble with files is seen as the caller sees it. Calls are run to their end by runTask, and a
// failure on the host side arrives as a MethodChannelError.
class LaunchAtStartupChannelTest : public ::testing::Test {
protected:
    // The body runs after all members are initialized, so the messengers and the fake exist
    // although they are declared further down.
    LaunchAtStartupChannelTest() { LaunchAtStartupChannel::setup(messengers.hostSide(), loginItem); }

    EncodableValue call(const std::string& method, EncodableValue arguments = {}) {
        return runTask(channel.invokeMethod(method, std::move(arguments)));
    }
    EncodableValue setEnabled(EncodableValue value) {
        return call("launchAtStartupSetEnabled", EncodableMap{{"setEnabledValue", std::move(value)}});
    }

    // Must stay declared before channel, whose initializer takes the app side from it.
    EngineMessenger messengers;
    std::shared_ptr<system::FakeLoginItemService> loginItem = std::make_shared<system::FakeLoginItemService>();
    MethodChannel channel{LaunchAtStartupChannel::kChannelName, messengers.appSide()};
};

TEST_F(LaunchAtStartupChannelTest, SetEnabledCallsTheSystemOnlyWhenTheStateDiffers) {
    struct Case {
        LoginItemStatus status;
        bool wanted;
        int registers;
        int unregisters;
    };
    // Only enabled counts as on. With requiresApproval, switching on registers once more, while
    // switching off makes no call because there is nothing enabled to remove.
    const Case cases[] = {
        {LoginItemStatus::notRegistered, true, 1, 0},     {LoginItemStatus::enabled, true, 0, 0},
        {LoginItemStatus::requiresApproval, true, 1, 0},  {LoginItemStatus::notFound, true, 1, 0},
        {LoginItemStatus::enabled, false, 0, 1},          {LoginItemStatus::notRegistered, false, 0, 0},
        {LoginItemStatus::requiresApproval, false, 0, 0}, {LoginItemStatus::notFound, false, 0, 0},
    };
    // The fake is assigned over rather than replaced by a new object, because the channel was set
    // up with this one. That also gives each case fresh counters.
    for (const Case& c : cases) {
        *loginItem = system::FakeLoginItemService{};
        loginItem->currentStatus = c.status;
        EXPECT_TRUE(setEnabled(c.wanted).isNull());
        EXPECT_EQ(loginItem->registerCalls, c.registers) << static_cast<int>(c.status) << " -> " << c.wanted;
        EXPECT_EQ(loginItem->unregisterCalls, c.unregisters) << static_cast<int>(c.status) << " -> " << c.wanted;
        EXPECT_EQ(loginItem->statusReads, 1) << "the status is read once, not again after the change";
    }
}

TEST_F(LaunchAtStartupChannelTest, IsEnabledOnlyForTheEnabledStatus) {
    for (auto status : {LoginItemStatus::notRegistered, LoginItemStatus::enabled, LoginItemStatus::requiresApproval,
                        LoginItemStatus::notFound}) {
        loginItem->currentStatus = status;
        // The answer is a plain boolean, so an item waiting for approval reads as false. The stray
        // argument must not disturb the call.
        EXPECT_EQ(call("launchAtStartupIsEnabled", "ignored"), EncodableValue(status == LoginItemStatus::enabled));
    }
}

TEST_F(LaunchAtStartupChannelTest, BadArgumentsAndSystemFailuresAnswerTheirErrors) {
    // Only a boolean under the expected key is accepted: the text "true" and the number 1 are not
    // converted.
    const std::vector<EncodableValue> bad = {
        EncodableValue(), EncodableValue(true), EncodableMap{{"other", true}},
        EncodableMap{{"setEnabledValue", "true"}}, EncodableMap{{"setEnabledValue", std::int32_t{1}}},
        // A well-formed value beside a key that is not text: not a map from text to values.
        EncodableMap{{"setEnabledValue", true}, {EncodableValue(std::int32_t{7}), false}}};
    for (const auto& arguments : bad) {
        try {
            call("launchAtStartupSetEnabled", arguments);
            ADD_FAILURE() << arguments.debugText() << " was accepted";
        } catch (const MethodChannelError& e) {
            EXPECT_EQ(e.code(), "bad_args");
            EXPECT_EQ(e.optionalMessage(), std::optional<std::string>("Missing setEnabledValue"));
            EXPECT_TRUE(e.details().isNull());
        }
    }
    EXPECT_EQ(loginItem->statusReads, 0) << "refused before any system call";

    loginItem->failure = "Operation not permitted";
    try {
        setEnabled(true);
        ADD_FAILURE() << "a refused registration succeeded";
    } catch (const MethodChannelError& e) {
        // The code is fixed, while the message carries the system's own text unchanged.
        EXPECT_EQ(e.code(), "login_item_failed");
        EXPECT_EQ(e.optionalMessage(), std::optional<std::string>("Operation not permitted"));
        EXPECT_TRUE(e.details().isNull());
    }
    // Method names are case-sensitive: the capital L makes this an unknown method.
    EXPECT_THROW(call("LaunchAtStartupIsEnabled"), MissingPluginError);
}

TEST(XdgAutostartLoginItemTest, RegisterWritesAQuotedEntryAndUnregisterRemovesIt) {
    QTemporaryDir home;
    // Neither level of this folder exists yet. Reading the status must report an unregistered
    // item, not a failure, and registering must create the folders.
    const QString folder = home.filePath("config/autostart");
    // The path holds a space, a dollar sign, double quotes and a percent sign, each of which
    // affects how the Exec line has to be written.
    system::XdgAutostartLoginItem item("/opt/Zelvo VPN/bin/zelvo-vpn$1 \"x\" 100%", folder);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.unregisterItem();  // nothing to remove is no failure

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    QFile entry(folder + "/zelvo-vpn.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // In the file, $1 is written as \\$1 and "x" as \\"x\\". Quoting puts one backslash before the
    // character and the escaping of the whole value doubles it. The percent sign is doubled
    // because a single one starts a field code.
    EXPECT_TRUE(text.contains("Exec=\"/opt/Zelvo VPN/bin/zelvo-vpn\\\\$1 \\\\\"x\\\\\" 100%%\"\n")) << text.toStdString();

    // Switched off by the desktop: not enabled.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    // The file and its Exec line are still there, so the status has to come from the contents and
    // not from the file's existence.
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    // The item already reads as not registered, but the file exists and must still be deleted.
    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(folder + "/zelvo-vpn.desktop"));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgAutostartLoginItemTest, FailuresCarryTheSystemsText) {
    QTemporaryDir home;
    // A file where the folder should be: the folder cannot be made.
    QFile blocker(home.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    system::XdgAutostartLoginItem blocked("/usr/bin/zelvo-vpn", home.filePath("autostart"));
    try {
        blocked.registerItem();
        ADD_FAILURE() << "registered into a file";
    } catch (const PlatformError& e) {
        // The message has to name the path that could not be used.
        EXPECT_NE(e.message().find("autostart"), std::string::npos) << e.message();
    }

    // A line break in the path would end the Exec line and make the rest a key of its own, so
    // registering is refused and no entry is left behind.
    system::XdgAutostartLoginItem newline("/usr/bin/zelvo\nX-Injected=1", home.filePath("other"));
    EXPECT_THROW(newline.registerItem(), PlatformError);
    EXPECT_FALSE(QFile::exists(home.filePath("other/zelvo-vpn.desktop")));
}

// Something else where the entry should be. A pipe would hold whoever opens it until somebody writes
// to it (the settings screen froze for good): it is refused unopened, as a failure the settings
// screen shows as needing repair, and switching replaces or removes it.
TEST(XdgAutostartLoginItemTest, AnEntryThatIsNotARegularFileIsRefusedWithoutWaitingAndSwitchingRepairsIt) {
    QTemporaryDir home;
    const QString folder = home.filePath("autostart");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto item = std::make_shared<system::XdgAutostartLoginItem>("/usr/bin/zelvo-vpn", folder);
    EngineMessenger messengers;
    LaunchAtStartupChannel::setup(messengers.hostSide(), item);
    MethodChannel channel{LaunchAtStartupChannel::kChannelName, messengers.appSide()};
    const std::string entry = item->entryPath().toStdString();

    // Read on a thread of its own, so that a wait on a pipe fails the test instead of holding it.
    auto statusError = [&]() -> std::optional<std::string> {
        auto reading = std::async(std::launch::async, [&]() -> std::string {
            try {
                item->status();
                return "no error";
            } catch (const PlatformError& e) {
                return e.message();
            }
        });
        if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return reading.get();
        // A writer that comes and goes lets the stuck open return.
        const int writer = ::open(entry.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails instead of waiting when nobody is reading the pipe, so
        // there may be nothing to close.
        if (writer >= 0) ::close(writer);
        // The thread uses item, and the future's destructor would wait for it anyway, so the
        // reader has to be released first.
        reading.wait();
        return std::nullopt;
    };
    ASSERT_TRUE(QDir().mkdir(item->entryPath()));
    const auto folderError = statusError();
    ASSERT_TRUE(folderError);
    EXPECT_NE(folderError->find("not a regular file"), std::string::npos) << *folderError;
    // The path must be free again, or mkfifo below would fail because it exists.
    ASSERT_TRUE(QDir().rmdir(item->entryPath()));

    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted ? "switched on" : "switched off");
        ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
        const auto pipeError = statusError();
        ASSERT_TRUE(pipeError) << "reading the status waited on the pipe";
        EXPECT_NE(pipeError->find("not a regular file"), std::string::npos) << *pipeError;
        try {
            runTask(channel.invokeMethod("launchAtStartupIsEnabled"));
            ADD_FAILURE() << "a pipe read as a state";
        } catch (const MethodChannelError& e) {
            EXPECT_EQ(e.code(), "login_item_failed");
        }
        // Switching must work even though the status cannot be read, so that failure may not end
        // the call. Otherwise the pipe would stay in place and each later read would fail too.
        runTask(channel.invokeMethod("launchAtStartupSetEnabled", EncodableMap{{"setEnabledValue", wanted}}));
        EXPECT_EQ(item->status(), wanted ? LoginItemStatus::enabled : LoginItemStatus::notRegistered);
        // Clears the path for the next mkfifo. After switching off there is nothing left, which is
        // no failure.
        item->unregisterItem();
    }
}

// A symbolic link in the entry's place is followed when written. One that leads anywhere but to a
// regular file is refused as a failure and left as it was, with what it leads to; one that leads to a
// regular file is written as a plain entry would be.
TEST(XdgAutostartLoginItemTest, RegisteringWritesThroughALinkOnlyToARegularFile) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // No folder is given, so it is taken from the environment during construction. The variable is
    // put back at once, before an assertion can leave the test, and the path checked below must
    // keep the folder it was built with.
    const auto item = std::make_shared<system::XdgAutostartLoginItem>("/usr/bin/zelvo-vpn");
    // A null value means the variable was unset, which differs from set but empty; each is
    // restored as it was.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    ASSERT_EQ(item->entryPath(), home.path() + "/autostart/zelvo-vpn.desktop");
    // Made by hand, because the links are placed here before anything has been registered.
    ASSERT_TRUE(QDir().mkpath(home.filePath("autostart")));
    EngineMessenger messengers;
    LaunchAtStartupChannel::setup(messengers.hostSide(), item);
    MethodChannel channel{LaunchAtStartupChannel::kChannelName, messengers.appSide()};
    const std::string entry = item->entryPath().toStdString();

    const std::string pipe = home.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = home.filePath("folder").toStdString();
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    const struct {
        const char* what;
        std::string target;
        mode_t type;  // of the target, afterwards; 0: still missing
    } refused[] = {{"a pipe", pipe, S_IFIFO}, {"a folder", folder, S_IFDIR}, {"nothing", home.filePath("missing").toStdString(), 0}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::symlink(c.target.c_str(), entry.c_str()), 0);
        try {
            runTask(channel.invokeMethod("launchAtStartupSetEnabled", EncodableMap{{"setEnabledValue", true}}));
            ADD_FAILURE() << "registered through a link to " << c.what;
        } catch (const MethodChannelError& e) {
            EXPECT_EQ(e.code(), "login_item_failed");
        }
        struct stat info {};
        // lstat describes the link itself; stat would follow it and could not show whether the
        // link was replaced.
        ASSERT_EQ(::lstat(entry.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
        EXPECT_EQ(QFile::symLinkTarget(item->entryPath()).toStdString(), c.target);
        if (c.type == 0) {
            EXPECT_NE(::lstat(c.target.c_str(), &info), 0) << "a file was made where the link leads";
        } else {
            ASSERT_EQ(::lstat(c.target.c_str(), &info), 0);
            // info now describes the target. The mask leaves the file type and drops the
            // permission bits, so a pipe compares equal to S_IFIFO whatever its mode.
            EXPECT_EQ(info.st_mode & S_IFMT, c.type) << "what the link leads to was replaced";
        }
        // symlink fails on an existing path, so the link goes before the next case.
        ASSERT_EQ(::unlink(entry.c_str()), 0);
    }

    // A link to a regular file, an entry switched off: the file takes the new entry, the link stays.
    const QString file = home.filePath("entry.desktop");
    QFile switchedOff(file);
    ASSERT_TRUE(switchedOff.open(QIODevice::WriteOnly));
    switchedOff.write("[Desktop Entry]\nHidden=true\n");
    switchedOff.close();
    ASSERT_TRUE(QFile::link(file, item->entryPath()));
    // The status is read through the link and sees Hidden=true. Because that is not enabled, the
    // call below really registers instead of finding nothing to do.
    ASSERT_EQ(item->status(), LoginItemStatus::notRegistered);
    runTask(channel.invokeMethod("launchAtStartupSetEnabled", EncodableMap{{"setEnabledValue", true}}));
    // Enabled also means that the old Hidden line is gone: the file was rewritten, not appended
    // to.
    EXPECT_EQ(item->status(), LoginItemStatus::enabled);
    EXPECT_EQ(QFile::symLinkTarget(item->entryPath()), file);
    // Opened by its own path rather than through the link, to show that the new entry reached the
    // target.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Exec=\"/usr/bin/zelvo-vpn\"\n"));
}

TEST(XdgAutostartLoginItemTest, DefaultFolderFollowsXdgConfigHome) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(system::XdgAutostartLoginItem::defaultAutostartFolder(), home.path() + "/autostart");
    // A relative value is ignored and the .config folder is used instead. Only the end of the path
    // is compared, since the start depends on who runs the test.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(system::XdgAutostartLoginItem::defaultAutostartFolder().endsWith("/.config/autostart"));
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this restore and
    // later tests get their environment back.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
}  // namespace zelvo
