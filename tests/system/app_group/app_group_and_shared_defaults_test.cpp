// App-group containers and the shared defaults kept in them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/async/virtual_scheduler.h"
#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/app_group/shared_defaults.h"
#include "tests/support/event_loop.h"

namespace zelvo::system {
namespace {

using namespace std::chrono_literals;

TEST(AppGroupContainers, ContainerIsAPrivateFolderNamedAfterTheGroup) {
    QTemporaryDir root;
    AppGroupContainers groups(root.path().toStdString());
    auto path = groups.containerPath("group.com.quennaford.zelvo");
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QDir(QString::fromStdString(*path)).exists());
    // Names that are empty or could lead out of the root give no path at all.
    for (const char* bad : {"", "..", "a/b", "../x"}) EXPECT_EQ(groups.containerPath(bad), std::nullopt) << bad;
    // Without a root folder even a well-formed group name has no container.
    EXPECT_EQ(AppGroupContainers(std::nullopt).containerPath("group.x"), std::nullopt);
}

TEST(SharedDefaults, ReadsConvertBetweenNumberTypesAndNeverFail) {
    QTemporaryDir root;
    SharedDefaults defaults(root.filePath("d.json").toStdString());
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_EQ(defaults.integerValue("missing"), 0);
    defaults.setBool("flag", true);
    defaults.setDouble("time", 1.5);
    defaults.setInteger("count", -5);
    EXPECT_TRUE(defaults.boolValue("flag"));
    EXPECT_EQ(defaults.doubleValue("time"), 1.5);
    // Reading a real number as an integer drops the fraction, so 1.5 gives 1; a true flag reads as
    // 1, and any non-zero count such as -5 reads as true.
    EXPECT_EQ(defaults.integerValue("time"), 1);
    EXPECT_EQ(defaults.integerValue("flag"), 1);
    EXPECT_EQ(defaults.integerValue("count"), -5);
    EXPECT_TRUE(defaults.boolValue("count"));

    // The file is rewritten behind the object's back, so the reads below must take the new content
    // and not the values set earlier.
    QFile f(QString::fromStdString(defaults.filePath()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The count is 2^64 - 1, too large for a signed 64-bit integer, and is held at INT64_MAX. A
    // text is no flag and a list is no number, so those give false and 0.0.
    f.write("{\"flag\": \"yes\", \"count\": 18446744073709551615, \"time\": [1]}");
    f.close();
    EXPECT_FALSE(defaults.boolValue("flag"));
    EXPECT_EQ(defaults.integerValue("count"), INT64_MAX);
    EXPECT_EQ(defaults.doubleValue("time"), 0.0);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("garbage");
    f.close();
    EXPECT_FALSE(defaults.boolValue("flag"));
}

TEST(SharedDefaults, APipeInPlaceOfTheFileReadsAsEmptyWithoutWaiting) {
    QTemporaryDir root;
    const std::string path = root.filePath("d.json").toStdString();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Should a read wait on the pipe, a writer comes after two seconds so the test ends.
    std::promise<void> done;
    // Opening a pipe for reading normally blocks until a writer opens it. With O_NONBLOCK the
    // writer's open fails at once if nobody is reading, hence the check on fd.
    auto rescue = std::async(std::launch::async, [&, finished = done.get_future()] {
        if (finished.wait_for(2s) == std::future_status::ready) return;
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(SharedDefaults(path).boolValue("flag"));
    // Wakes the helper before waiting for it; otherwise its two seconds would count against the
    // limit below.
    done.set_value();
    rescue.wait();
    // The limit of one second lies below the helper's two, so a read that had to be rescued fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the read waited on the pipe";
}

}  // namespace
}  // namespace zelvo::system
