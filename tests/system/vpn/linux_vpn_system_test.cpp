// The saved VPN configurations on this machine: a private file, a simulated connection, and a
// damaged file that fails loads without being quoted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/async/virtual_scheduler.h"
#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/vpn/linux_vpn_system.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"
#include "macos/system/vpn/vpn_manager.h"
#include "tests/support/event_loop.h"

namespace zelvo::system {
namespace {

using namespace std::chrono_literals;

// Each test gets its own folder and so its own configuration file. Two kinds of waiting are kept
// apart: load and save callbacks arrive through the event loop and are collected by draining it,
// while the connection's delays pass only when a test advances the virtual scheduler.
class LinuxVpnSystemTest : public ::testing::Test {
protected:
    std::string file() const { return dir.filePath("vpn.json").toStdString(); }
    // Turns the callback into a return value. Nullopt means the load failed, and an empty vector
    // means it worked but found nothing of that kind. The callback writes to locals by reference,
    // so it has to run before this function returns; the second check on done reports it if it did
    // not.
    std::optional<std::vector<std::shared_ptr<VpnManager>>> loadAll(VpnManagerKind kind, std::optional<SystemError>* error = nullptr) {
        bool done = false;
        std::optional<std::vector<std::shared_ptr<VpnManager>>> out;
        VpnManager::loadAllFromPreferences(vpn, kind, [&](auto managers, auto e) {
            out = std::move(managers);
            if (error) *error = std::move(e);
            done = true;
        });
        EXPECT_FALSE(done);  // never inside the call
        testing::drainEvents();
        EXPECT_TRUE(done);
        return out;
    }
    // Gives back the callback's error, empty on success, so ASSERT_FALSE(save(...)) reads as "it
    // was saved". Without the check on done, a callback that never came would look like a success.
    std::optional<SystemError> save(VpnManager& manager) {
        std::optional<SystemError> error;
        bool done = false;
        manager.saveToPreferences([&](auto e) { error = std::move(e), done = true; });
        testing::drainEvents();
        EXPECT_TRUE(done);
        return error;
    }

    // The order of these members matters: they are initialized from top to bottom, and the system
    // below needs both the folder, through file(), and the scheduler.
    QTemporaryDir dir;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    // The connection takes 800 ms to come up and 300 ms to go down, in the scheduler's time. A
    // test may put another instance here, since loadAll uses whatever this member holds.
    std::shared_ptr<LinuxVpnSystem> vpn = std::make_shared<LinuxVpnSystem>(file(), scheduler, 800ms, 300ms);
};

TEST_F(LinuxVpnSystemTest, SavedConfigurationPersistsPrivatelyWithExactValues) {
    auto manager = VpnManager::create(vpn, VpnManagerKind::tunnelProvider);
    auto protocol = std::make_shared<TunnelProviderProtocol>();
    protocol->providerBundleIdentifier = "com.quennaford.zelvo.vpn";
    protocol->serverAddress = "127.0.0.1";
    // The number 5 is stored as a 32-bit integer, a 64-bit integer and a double. The comparison
    // after the reload covers the types as well as the number, so the file has to keep them apart.
    protocol->providerConfiguration = EncodableMap{{"configJson", EncodableValue("{\"secret\":1}")},
                                                   {"n32", EncodableValue(std::int32_t(5))},
                                                   {"n64", EncodableValue(std::int64_t(5))},
                                                   {"d", EncodableValue(5.0)}};
    protocol->includeAllNetworks = true;
    manager->setProtocolConfiguration(protocol);
    manager->setAppRules({{"com.a.b", ""}});
    manager->setLocalizedDescription("Zelvo VPN");
    manager->setEnabled(true);
    ASSERT_FALSE(save(*manager));
    ASSERT_FALSE(manager->identifier().empty());

    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second instance on the same path did not take part in the save, so what it returns must
    // have come from the file and not from the first instance's memory.
    auto fresh = std::make_shared<LinuxVpnSystem>(file(), scheduler);
    vpn = fresh;
    auto managers = loadAll(VpnManagerKind::tunnelProvider);
    ASSERT_TRUE(managers && managers->size() == 1);
    const auto& loaded = *managers->front();
    EXPECT_EQ(loaded.identifier(), manager->identifier());
    EXPECT_EQ(loaded.appRules(), (std::vector<AppRule>{{"com.a.b", ""}}));
    // The configuration is held through its base type. The cast fails if the load brought back
    // another kind of protocol, and the assertion stops the test before the null pointer is used.
    auto* p = dynamic_cast<const TunnelProviderProtocol*>(loaded.protocolConfiguration().get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->providerConfiguration, protocol->providerConfiguration);
    EXPECT_TRUE(p->includeAllNetworks);
    // Loads are filtered by kind: the file's one entry is a tunnel provider, so asking for
    // transparent proxies works but gives an empty list.
    EXPECT_TRUE(loadAll(VpnManagerKind::transparentProxy)->empty());

    // A copy left readable by others is made private again on the next read.
    ::chmod(file().c_str(), 0644);
    // The result does not matter here; the load is made for its effect on the file's permissions.
    loadAll(VpnManagerKind::tunnelProvider);
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LinuxVpnSystemTest, ConnectionComesUpAfterTheDelayAndGoesDown) {
    auto manager = VpnManager::create(vpn, VpnManagerKind::tunnelProvider);
    manager->setEnabled(true);
    // Being enabled is not enough: a configuration has to be saved before its connection can
    // start. The refusal is thrown at the caller and not reported through the status.
    EXPECT_THROW(manager->connection().startVPNTunnel(), SystemError);  // not saved yet
    ASSERT_FALSE(save(*manager));
    EXPECT_EQ(manager->connection().status(), vpn_status::disconnected);
    manager->connection().startVPNTunnel();
    EXPECT_EQ(manager->connection().status(), vpn_status::connecting);
    // The virtual clock stops one millisecond short of the 800 ms delay, and the next step of 1 ms
    // reaches it exactly. An early or late change of status fails on one side or the other.
    scheduler->advance(799ms);
    EXPECT_EQ(manager->connection().status(), vpn_status::connecting);
    scheduler->advance(1ms);
    EXPECT_EQ(manager->connection().status(), vpn_status::connected);
    manager->connection().stopVPNTunnel();
    EXPECT_EQ(manager->connection().status(), vpn_status::disconnecting);
    scheduler->advance(300ms);
    EXPECT_EQ(manager->connection().status(), vpn_status::disconnected);

    // This time the configuration is saved but disabled, so the start is refused for the other
    // reason.
    manager->setEnabled(false);
    ASSERT_FALSE(save(*manager));
    EXPECT_THROW(manager->connection().startVPNTunnel(), SystemError);
}

// The status is asked every few seconds: an unchanged file is parsed once, and every way the file
// can change (in place, replaced, made readable by others, removed) is seen by the next load.
TEST_F(LinuxVpnSystemTest, AnUnchangedFileIsParsedOnceAndEveryChangeIsSeen) {
    auto manager = VpnManager::create(vpn, VpnManagerKind::tunnelProvider);
    auto protocol = std::make_shared<TunnelProviderProtocol>();
    protocol->serverAddress = "127.0.0.1";
    manager->setProtocolConfiguration(protocol);
    manager->setLocalizedDescription("one");
    ASSERT_FALSE(save(*manager));
    const std::string id = manager->identifier();
    // The "?" stands for a failed load and for any number of managers other than one. The cases
    // below can therefore compare a single string, even once the file is gone.
    const auto description = [&] {
        auto managers = loadAll(VpnManagerKind::tunnelProvider);
        return managers && managers->size() == 1 ? managers->front()->localizedDescription() : std::string("?");
    };

    ASSERT_EQ(description(), "one");
    // The count is taken after the first load, so parsing done for the save or for that load is
    // not held against the loop. Five more loads and five status queries must leave it where it
    // is.
    const int parses = vpn->fileParses();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(description(), "one");
        EXPECT_EQ(vpn->status(id), vpn_status::disconnected);
    }
    EXPECT_EQ(vpn->fileParses(), parses) << "an unchanged file was parsed again";
    // What a caller changes in what it loaded stays its own.
    auto loaded = loadAll(VpnManagerKind::tunnelProvider);
    ASSERT_TRUE(loaded && loaded->size() == 1);
    loaded->front()->protocolConfiguration()->serverAddress = "10.9.9.9";
    loaded = loadAll(VpnManagerKind::tunnelProvider);
    EXPECT_EQ(loaded->front()->protocolConfiguration()->serverAddress, "127.0.0.1");

    const QString path = QString::fromStdString(file());
    const auto contents = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    // Opening for reading and writing does not truncate, so the file keeps its inode and its
    // length. The new text must therefore be at least as long as the old one, or the old ending
    // would stay behind; "one" and "two" have the same length.
    const auto writeInPlace = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(text);
        f.close();
    };
    // A change to the file and the description that the next load must give, or "?" when there is
    // no configuration left to find.
    struct Change {
        const char* name;
        std::function<void()> make;
        std::string expected;
    };
    // The order counts, since each change works on what the one before left: the second looks for
    // "two", which the first wrote, and the removal has to come last.
    const Change changes[] = {
        {"rewritten in place, same size, a moment later",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(file().c_str(), &before), 0);
             writeInPlace(contents().replace("\"one\"", "\"two\""));
             // Size and inode stay the same here, so the modification time has to show the change.
             // Two quick writes can get the same time on a coarse clock, so it is set one second
             // past the old one; the access time is put back as it was.
             const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
         },
         "two"},
        {"replaced by another file",
         [&] {
             // The new text goes to a neighbouring file that is then renamed over the old one, so
             // the path leads to a different inode. The new file gets its permissions from the
             // umask, which the 0600 check in the loop then covers too.
             QFile other(path + ".new");
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write(contents().replace("\"two\"", "\"three\""));
             other.close();
             ASSERT_EQ(::rename((file() + ".new").c_str(), file().c_str()), 0);
         },
         "three"},
        {"made readable by others", [&] { ASSERT_EQ(::chmod(file().c_str(), 0644), 0); }, "three"},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, "?"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        EXPECT_EQ(description(), change.expected);
        // Read again, a file readable by others is made private again.
        struct stat st {};
        // After the removal stat fails and there are no permissions to check.
        if (::stat(file().c_str(), &st) == 0) EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(LinuxVpnSystemTest, UnreadableFileFailsLoadsWithoutCrashingOrQuotingIt) {
    // These go from text that is not JSON, through valid JSON with the list missing or an
    // identifier of the wrong type, to entries that break off or go wrong next to a marker word.
    // The marker makes it possible to search the error for quoted content.
    const char* contents[] = {"not json", "{}", "{\"configurations\":[{\"identifier\":1}]}",
                              "{\"configurations\":[{\"identifier\":\"A\",\"kind\":\"tunnelProvider\",\"localizedDescription\":\"\","
                              "\"enabled\":true,\"appRules\":null,\"protocol\":{\"type\":\"tunnelProvider\",\"serverAddress\":\"\","
                              "\"providerBundleIdentifier\":\"x\",\"includeAllNetworks\":false,\"excludeLocalNetworks\":false,"
                              "\"providerConfiguration\":\"DQ==\"}}]}",
                              // Cut off inside a stored configuration: the JSON parser's own message would quote it.
                              "{\"configurations\":[{\"identifier\":\"A\",\"protocol\":{\"providerConfiguration\":\"SECRETPAYLOAD",
                              "{\"configurations\":[{\"identifier\":\"A\"} SECRETPAYLOAD"};
    for (const char* text : contents) {
        SCOPED_TRACE(text);
        QFile f(QString::fromStdString(file()));
        // Truncating matters because the texts differ in length: the rest of a longer one must not
        // remain behind a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        std::optional<SystemError> error;
        // A damaged file must give an error and no list. An empty list would tell the caller that
        // nothing had ever been saved.
        EXPECT_FALSE(loadAll(VpnManagerKind::tunnelProvider, &error).has_value());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), "VpnSystem");
        // The error names a position, never the file's content.
        EXPECT_EQ(error->localizedDescription().find("SECRETPAYLOAD"), std::string::npos) << error->localizedDescription();
        // A save over a file it cannot read fails too, instead of dropping the other configurations.
        auto manager = VpnManager::create(vpn, VpnManagerKind::tunnelProvider);
        EXPECT_TRUE(save(*manager).has_value());
    }
}

// Opening a named pipe for reading normally blocks until someone opens it for writing. The load
// therefore has to notice the file's type without waiting, and name it in the error.
TEST_F(LinuxVpnSystemTest, ASpecialFileAtThePathFailsAtOnceAsNotARegularFile) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
    };
    const Case cases[] = {
        {"named pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"directory", [](const std::string& path) { return QDir().mkpath(QString::fromStdString(path)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the name for this round, since mkfifo fails if something already exists at the
        // path.
        QFile::remove(QString::fromStdString(file()));
        ASSERT_TRUE(c.make(file()));
        // Should a read wait on the pipe, a writer comes after two seconds so the test ends.
        std::promise<void> done;
        // Normally this thread leaves as soon as the promise is set. Otherwise it opens the pipe
        // for writing after two seconds, which releases a blocked reader, and closes it again so
        // that the reader sees the end of the file. With O_NONBLOCK the open fails at once when
        // nobody is reading, so the thread cannot get stuck itself.
        auto rescue = std::async(std::launch::async, [&, finished = done.get_future()] {
            if (finished.wait_for(2s) == std::future_status::ready) return;
            const int fd = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const auto started = std::chrono::steady_clock::now();
        std::optional<SystemError> error;
        EXPECT_FALSE(loadAll(VpnManagerKind::tunnelProvider, &error).has_value());
        // This has to come before the wait: the thread would otherwise sit out its full two
        // seconds, and the time measured below would exceed its limit even for a quick load.
        done.set_value();
        rescue.wait();
        // The limit lies below the two seconds of the rescue, so a load that only ended because
        // the writer came is still counted as a failure.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the load waited on the file";
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->localizedDescription().find("not a regular file"), std::string::npos)
            << error->localizedDescription();
        // A directory cannot be removed like a plain file, so it needs this call.
        QDir(QString::fromStdString(file())).removeRecursively();
    }
}

TEST(LinuxVpnSystemFolder, TheDataFolderIsPrivateWhoeverCreatesItFirst) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data/zelvo");
    // The app groups live under the same data folder; either may be the first to make it.
    AppGroupContainers groups((data + "/app-groups").toStdString());
    // The app groups go first here, so the VPN system later saves into a data folder that it did
    // not make itself.
    ASSERT_TRUE(groups.containerPath("group.example").has_value());
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto vpn = std::make_shared<LinuxVpnSystem>((data + "/vpn.json").toStdString(), scheduler, 1ms, 1ms);
    auto manager = VpnManager::create(vpn, VpnManagerKind::tunnelProvider);
    // This stays false when the save reports an error and also when its callback never runs, so
    // one assertion covers both.
    bool saved = false;
    manager->saveToPreferences([&](auto error) { saved = !error; });
    testing::drainEvents();
    ASSERT_TRUE(saved);
    // The list holds every level below the temporary folder, including the parent "data", which
    // nobody asked for by name. Making only the last folder private would fail here.
    for (const QString& folder : {dir.filePath("data"), data, data + "/app-groups", data + "/app-groups/group.example"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
}

}  // namespace
}  // namespace zelvo::system
