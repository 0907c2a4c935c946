// The single-instance hand-over over real local sockets and lock files, with the launches' steps
// interleaved the way simultaneous launches meet.
#include <future>

#include <QElapsedTimer>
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
    // Both look before either listens: only the first may run; the second hears nothing from it.
    EXPECT_EQ(first.askRunningInstanceToReopen(), SingleInstance::Running::none);
    EXPECT_EQ(second.askRunningInstanceToReopen(), SingleInstance::Running::notAnswering)
        << "a second launch took the instance as well, or took silence for an answer";
    int reopens = 0;
    ASSERT_TRUE(first.listen([&] { ++reopens; }));

    // Even a launch that goes on to listen leaves the first one's live socket in place.
    SingleInstance stubborn(path(), 300ms);
    EXPECT_FALSE(stubborn.listen([] {}));

    // A later launch reaches the first one, whose event loop answers while the launch waits.
    SingleInstance later(path(), 2000ms);
    auto asked = std::async(std::launch::async, [&] { return later.askRunningInstanceToReopen(); });
    ASSERT_TRUE(testing::spinUntil([&] { return asked.wait_for(0ms) == std::future_status::ready; }, 5s));
    EXPECT_EQ(asked.get(), SingleInstance::Running::reopened);
    EXPECT_TRUE(testing::spinUntil([&] { return reopens == 1; }, 2s));
}

TEST_F(SingleInstanceTest, TheInstanceIsFreeAgainOnceItsHolderIsGoneAndALeftoverSocketIsRemoved) {
    {
        SingleInstance first(path(), 300ms);
        EXPECT_EQ(first.askRunningInstanceToReopen(), SingleInstance::Running::none);
        ASSERT_TRUE(first.listen([] {}));
    }
    // A socket file left behind (a crashed run) with nobody listening.
    QFile leftover(path());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance next(path(), 300ms);
    EXPECT_EQ(next.askRunningInstanceToReopen(), SingleInstance::Running::none);
    EXPECT_TRUE(next.listen([] {}));
}

// A program that holds the instance and listens, but is stuck before its event loop runs (a start-up
// that hangs): its socket accepts connections, nobody reads them. A later launch must not take that
// for a hand-over and end quietly; it is told the program does not answer, within the wait.
TEST_F(SingleInstanceTest, ARunningProgramThatNeverAnswersIsReportedWithinTheWait) {
    SingleInstance stuck(path(), 300ms);
    ASSERT_EQ(stuck.askRunningInstanceToReopen(), SingleInstance::Running::none);
    int reopens = 0;
    ASSERT_TRUE(stuck.listen([&] { ++reopens; }));
    // No event loop runs from here on: the stuck program never accepts or answers.
    SingleInstance later(path(), 1500ms);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(later.askRunningInstanceToReopen(), SingleInstance::Running::notAnswering);
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_EQ(reopens, 0);
}

}  // namespace
}  // namespace zelvo
