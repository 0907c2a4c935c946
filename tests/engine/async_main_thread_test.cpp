// Calls posted to the main thread from other threads: where they run and where what they captured is
// released. Network libraries hand their completions over this way, and some of their objects must
// never be released on the library's own thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/async/main_thread.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// Counts the captures that die off the main thread.
struct ReleaseWitness {
    ReleaseWitness(std::atomic<int>* count, QThread* thread) : offMainThread(count), mainThread(thread) {}
    std::atomic<int>* offMainThread;
    QThread* mainThread;
    ~ReleaseWitness() {
        if (QThread::currentThread() != mainThread) ++*offMainThread;
    }
};

TEST(MainThreadTest, ACallPostedFromAnotherThreadRunsAndIsReleasedOnTheMainThread) {
    // Qt drops the last reference to a posted functor on whichever thread gets there last: when the
    // main thread delivers the event before the poster has returned, that is the poster. Many posts
    // while the main thread is busy delivering make that happen often.
    constexpr int kPosts = 20000;
    std::atomic<int> offMainThread{0};
    std::atomic<int> ranOffMainThread{0};
    std::atomic<int> ran{0};
    QThread* mainThread = QCoreApplication::instance()->thread();

    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            auto witness = std::make_shared<ReleaseWitness>(&offMainThread, mainThread);
            detail::postToMainThread([witness = std::move(witness), &ran, &ranOffMainThread, mainThread] {
                if (QThread::currentThread() != mainThread) ++ranOffMainThread;
                ++ran;
            });
        }
    });
    const bool allRan = testing::spinUntil([&] { return ran.load() == kPosts; }, 60s);
    poster.join();
    testing::drainEvents();

    ASSERT_TRUE(allRan) << ran.load() << " of " << kPosts << " ran";
    EXPECT_EQ(ranOffMainThread.load(), 0);
    EXPECT_EQ(offMainThread.load(), 0) << "captures released on the posting thread";
    EXPECT_EQ(detail::pendingMainThreadCalls(), 0);
}

}  // namespace
}  // namespace zelvo
