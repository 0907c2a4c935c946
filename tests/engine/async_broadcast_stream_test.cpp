/*
 * Exercises how BroadcastStream separates adding an event from delivering it: add() returns first,
 * and listeners run later, when the event loop or the virtual scheduler is pumped. The tests add
 * events, pump with drainEvents(), spinUntil() or advance(), and compare what the listeners
 * recorded in local variables. An event goes to those subscribed when it was added, minus those
 * cancelled before their turn. Subscriptions are kept in locals because destroying one ends it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/broadcast_stream.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/engine/async_test_helpers.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;

TEST(BroadcastStreamTest, AListenerRunsAfterTheEmitterReachesItsNextWait) {
    BroadcastStream<bool> connected;
    VirtualScheduler scheduler;
    bool stopping = false;
    std::vector<std::string> seen;
    // The listener reads stopping when it runs, not when the event was added, so each recorded
    // string shows which state of the emitter it saw.
    auto subscription = connected.listen([&](bool value) {
        seen.push_back(std::string(value ? "true" : "false") + (stopping ? " while stopping" : ""));
    });

    // An emitter that publishes, then updates its own flags, then waits.
    bool emitterDone = false;
    // Everything is passed as a parameter instead of captured: this temporary lambda dies at the
    // end of the statement while the coroutine is still suspended, and captures would die with it.
    // The reference parameters live on in the coroutine frame.
    [](BroadcastStream<bool>& stream, bool& stopping, std::vector<std::string>& seen, VirtualScheduler& scheduler,
       bool& done) -> QCoro::Task<> {
        stream.add(false);
        EXPECT_TRUE(seen.empty()) << "delivered inside add()";
        stopping = true;
        co_await scheduler.sleep(1s);
        stopping = false;
        stream.add(true);
        done = true;
    }(connected, stopping, seen, scheduler, emitterDone);

    EXPECT_TRUE(seen.empty());
    scheduler.advance(1s);  // delivers what was posted, then ends the sleep, then delivers again

    EXPECT_TRUE(emitterDone);
    // The first event was added while stopping was still false, yet it carries the suffix because
    // delivery waited until the emitter had set the flag and suspended.
    EXPECT_EQ(seen, (std::vector<std::string>{"false while stopping", "true"}));
}

TEST(BroadcastStreamTest, EveryListenerGetsEventsInTheOrderAdded) {
    BroadcastStream<int> stream;
    std::vector<std::string> log;
    auto a = stream.listen([&](int v) { log.push_back("a" + std::to_string(v)); });
    auto b = stream.listen([&](int v) { log.push_back("b" + std::to_string(v)); });
    for (int i = 1; i <= 3; ++i) stream.add(i);
    drainEvents();
    // Delivery goes event by event, and within one event in the order of subscription, so b1 comes
    // before a2.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b3"}));
}

TEST(BroadcastStreamTest, OnlyEventsAddedWhileListeningAreDelivered) {
    BroadcastStream<int> stream;
    std::vector<int> early, late, cancelled, dropped, cancelledByPeer;
    auto earlySub = stream.listen([&](int v) { early.push_back(v); });
    stream.add(1);
    auto lateSub = stream.listen([&](int v) { late.push_back(v); });  // after 1 was added, before it is delivered
    auto cancelledSub = stream.listen([&](int v) { cancelled.push_back(v); });
    auto droppedSub = std::make_unique<Subscription>(stream.listen([&](int v) { dropped.push_back(v); }));
    // Declared empty so the canceller can capture it, and assigned only after the canceller has
    // subscribed. For event 2 the canceller therefore runs first and cancels this peer before its
    // turn in the same delivery.
    Subscription peerSub;
    auto cancellerSub = stream.listen([&](int) { peerSub.cancel(); });
    peerSub = stream.listen([&](int v) { cancelledByPeer.push_back(v); });
    stream.add(2);

    cancelledSub.cancel();  // 2 is already queued for these three
    droppedSub.reset();
    drainEvents();
    // A later event shows that the cancelled listeners stay silent and the two remaining ones
    // carry on.
    stream.add(3);
    drainEvents();

    EXPECT_EQ(early, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(late, (std::vector<int>{2, 3}));
    EXPECT_TRUE(cancelled.empty());
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(cancelledByPeer.empty());
    EXPECT_FALSE(peerSub.isActive());
}

TEST(BroadcastStreamTest, QueuedEventsOutliveTheStreamAndSubscriptionsOutliveItToo) {
    auto stream = std::make_unique<BroadcastStream<int>>();
    std::vector<int> seen;
    auto subscription = stream->listen([&](int v) { seen.push_back(v); });
    stream->add(1);
    stream.reset();
    drainEvents();
    EXPECT_EQ(seen, (std::vector<int>{1}));
    subscription.cancel();  // must not touch the destroyed stream
}

TEST(BroadcastStreamTest, AThrowingListenerIsReportedAndTheOthersStillGetTheEvent) {
    testing::UncaughtCapture uncaught;
    BroadcastStream<int> stream;
    std::vector<int> seen;
    // Subscribed first, so the exception is thrown before the other listener has had its turn.
    auto failing = stream.listen([](int) { throw StateError("listener broke"); });
    auto other = stream.listen([&](int v) { seen.push_back(v); });
    stream.add(1);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<int>{1}));
    ASSERT_EQ(uncaught.reports.size(), 1u);
    EXPECT_EQ(uncaught.reports[0].textForm, "Bad state: listener broke");
    EXPECT_EQ(uncaught.reports[0].context, "BroadcastStream listener");
}

TEST(BroadcastStreamTest, NextGivesTheFirstEventAddedAfterTheCall) {
    BroadcastStream<std::string> links;
    links.add("before");
    testing::Outcome<std::string> outcome;
    // The call itself starts the listening, before the event loop runs. "before" came too early to
    // count, and "first" counts although it is added ahead of any pumping.
    testing::captureInto(links.next(), outcome);
    links.add("first");
    links.add("second");
    EXPECT_FALSE(outcome.done);
    drainEvents();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.value, "first");

    // The listener behind next() is gone once it has its event.
    std::vector<std::string> seen;
    auto subscription = links.listen([&](const std::string& v) { seen.push_back(v); });
    links.add("third");
    drainEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"third"}));
}

TEST(BroadcastStreamTest, EventsAddedOnAnotherThreadAreDeliveredOnTheMainThread) {
    BroadcastStream<int> stream;
    std::vector<int> seen;
    bool onMainThread = true;
    // The vector needs no lock as long as delivery stays on the main thread, which is also where
    // it is polled and read.
    auto subscription = stream.listen([&](int v) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        seen.push_back(v);
    });
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) stream.add(i);
    });
    // This thread is blocked here and pumps no events, so add() must return without waiting for
    // delivery or the join would never end.
    worker.join();
    ASSERT_TRUE(testing::spinUntil([&] { return seen.size() == 100; }));
    EXPECT_TRUE(onMainThread);
    // Value i at index i proves that order survived the thread change. The assertion on the size
    // above keeps the indexing in range.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

}  // namespace
}  // namespace zelvo
