// The settings screen's launch-at-login statuses, over the program's real channel handler and the
// Linux login item (a desktop entry in a temporary autostart folder).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "app/shell/services/launch_at_startup.h"
#include "app/support/launch/launch_at_startup_service.h"
#include "engine/channels/engine_messenger.h"
#include "macos/Runner/login/launch_at_startup_channel.h"
#include "macos/system/login_items/xdg_autostart_login_item.h"
#include "testing/system_fakes/fake_login_item_service.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// Takes every change without complaint, and the system keeps reporting what it had.
class IgnoringLoginItem : public system::LoginItemService {
public:
    system::LoginItemStatus status() const override { return reported; }
    void registerItem() override { ++changes; }
    void unregisterItem() override { ++changes; }
    system::LoginItemStatus reported = system::LoginItemStatus::notRegistered;
    int changes = 0;
};

class LaunchAtStartupControllerTest : public ::testing::Test {
protected:
    void useLoginItem(std::shared_ptr<system::LoginItemService> item) {
        loginItem = std::move(item);
        LaunchAtStartupChannel::setup(messenger.hostSide(), loginItem);
    }
    LaunchAtStartupStatus set(bool enabled) { return runTask(controller.setEnabled(enabled)); }
    LaunchAtStartupStatus query() { return runTask(controller.queryStatus()); }

    QTemporaryDir dir;
    EngineMessenger messenger;
    std::shared_ptr<system::LoginItemService> loginItem;
    LaunchAtStartup facility{messenger.appSide()};
    LaunchAtStartupService service{facility, "Zelvo VPN", "/opt/zelvo/zelvo-vpn"};
    LaunchAtStartupController controller{service};
};

TEST_F(LaunchAtStartupControllerTest, ChangesAreVerifiedAgainstTheAutostartEntry) {
    EXPECT_TRUE(facility.isSetUp());  // making the service set the facility up
    const QString folder = dir.filePath("autostart");
    auto item = std::make_shared<system::XdgAutostartLoginItem>("/opt/zelvo/zelvo-vpn", folder);
    useLoginItem(item);

    EXPECT_EQ(query(), (LaunchAtStartupStatus{true, true, false, ""}));
    EXPECT_EQ(set(true), (LaunchAtStartupStatus{true, true, true, ""}));
    EXPECT_TRUE(QFile::exists(item->entryPath()));
    EXPECT_EQ(set(true), (LaunchAtStartupStatus{true, true, true, ""}));  // already on
    EXPECT_EQ(query(), (LaunchAtStartupStatus{true, true, true, ""}));
    EXPECT_EQ(set(false), (LaunchAtStartupStatus{true, true, false, ""}));
    EXPECT_FALSE(QFile::exists(item->entryPath()));
}

TEST_F(LaunchAtStartupControllerTest, AFolderThatCannotBeWrittenGivesTheSystemsDescription) {
    // A file where the folder should be stops everyone, root included; a read-only folder stops
    // everyone else.
    const QString blocked = dir.filePath("blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::vector<QString> folders = {blocked};
    const QString readOnly = dir.filePath("read-only");
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(readOnly));
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        folders.push_back(readOnly);
    }
    for (const QString& folder : folders) {
        useLoginItem(std::make_shared<system::XdgAutostartLoginItem>("/opt/zelvo/zelvo-vpn", folder));
        const LaunchAtStartupStatus status = set(true);
        EXPECT_FALSE(status.ok);
        EXPECT_FALSE(status.enabled);
        EXPECT_EQ(status.error.rfind("PlatformException(login_item_failed, Could not ", 0), 0u) << status.error;
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(LaunchAtStartupControllerTest, FailuresAndUnconfirmedChangesEndInStatusesNotErrors) {
    // Accepted, but the system still says otherwise (an item waiting for approval counts as off).
    auto ignoring = std::make_shared<IgnoringLoginItem>();
    useLoginItem(ignoring);
    EXPECT_EQ(set(true), (LaunchAtStartupStatus{true, false, false, "verification_failed"}));
    EXPECT_EQ(ignoring->changes, 1);
    ignoring->reported = system::LoginItemStatus::requiresApproval;
    EXPECT_EQ(set(true), (LaunchAtStartupStatus{true, false, false, "verification_failed"}));
    ignoring->reported = system::LoginItemStatus::enabled;
    EXPECT_EQ(set(false), (LaunchAtStartupStatus{true, false, true, "verification_failed"}));

    // The system refuses: the fresh query's state and the channel error's description.
    auto refusing = std::make_shared<system::FakeLoginItemService>();
    refusing->currentStatus = system::LoginItemStatus::enabled;
    refusing->failure = "Operation not permitted";
    useLoginItem(refusing);
    EXPECT_EQ(set(false),
              (LaunchAtStartupStatus{true, false, true, "PlatformException(login_item_failed, Operation not permitted, null)"}));

    // Nothing answers on the channel: the query fails too, so the state reads as off.
    messenger.hostSide()->setMessageHandler(LaunchAtStartupChannel::kChannelName, nullptr);
    const LaunchAtStartupStatus unanswered = set(true);
    EXPECT_FALSE(unanswered.ok);
    EXPECT_FALSE(unanswered.enabled);
    EXPECT_EQ(unanswered.error.rfind("MissingPluginException(", 0), 0u) << unanswered.error;
    const LaunchAtStartupStatus unreadable = query();
    EXPECT_FALSE(unreadable.ok);
    EXPECT_FALSE(unreadable.enabled);
    EXPECT_FALSE(unreadable.error.empty());
}

}  // namespace
}  // namespace zelvo
