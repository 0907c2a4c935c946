// The single-instance hand-over over real local sockets and lock files, with the launches' steps
// interleaved the way simultaneous launches meet.
#include <future>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "macos/Runner/app/single_instance.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("zelvo-vpn.sock"); }
    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ALaunchThatLooksBeforeTheFirstListensNeitherRunsNorRemovesItsSocket) {
    SingleInstance first(path(), 300ms);
    SingleInstance second(path(), 300ms);
    // Both look before either listens: only the first may run.
    EXPECT_FALSE(first.askRunningInstanceToReopen());
    EXPECT_TRUE(second.askRunningInstanceToReopen()) << "a second launch took the instance as well";
    int reopens = 0;
    ASSERT_TRUE(first.listen([&] { ++reopens; }));

    // Even a launch that goes on to listen leaves the first one's live socket in place.
    SingleInstance stubborn(path(), 300ms);
    EXPECT_FALSE(stubborn.listen([] {}));

    // A later launch reaches the first one, whose event loop answers while the launch waits.
    SingleInstance later(path(), 2000ms);
    auto asked = std::async(std::launch::async, [&] { return later.askRunningInstanceToReopen(); });
    ASSERT_TRUE(testing::spinUntil([&] { return asked.wait_for(0ms) == std::future_status::ready; }, 5s));
    EXPECT_TRUE(asked.get());
    EXPECT_TRUE(testing::spinUntil([&] { return reopens == 1; }, 2s));
}

TEST_F(SingleInstanceTest, TheInstanceIsFreeAgainOnceItsHolderIsGoneAndALeftoverSocketIsRemoved) {
    {
        SingleInstance first(path(), 300ms);
        EXPECT_FALSE(first.askRunningInstanceToReopen());
        ASSERT_TRUE(first.listen([] {}));
    }
    // A socket file left behind (a crashed run) with nobody listening.
    QFile leftover(path());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance next(path(), 300ms);
    EXPECT_FALSE(next.askRunningInstanceToReopen());
    EXPECT_TRUE(next.listen([] {}));
}

}  // namespace
}  // namespace zelvo
