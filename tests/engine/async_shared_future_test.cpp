/*
 * Checks that a SharedFuture hands the one result of a task or a Completer to every coroutine that
 * awaits it. The tests start the waiters first, each suspending at its co_await, and then complete
 * the future; the waiters are resumed inside setValue(), in the order they began waiting, so the
 * log can be compared at once. Further tests let a waiter await again or destroy the handles while
 * it is being resumed. The last one covers the rule that the first completion stands.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/async/shared_future.h"
#include "tests/engine/async_test_helpers.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::Outcome;
using testing::captureInto;

// Work that runs once, waits for `gate`, then returns or fails.
QCoro::Task<std::string> tokenRefresh(SharedFuture<void> gate, int& runs, bool fail) {
    // Counted before the first wait, so a second start of the work would show even if it never got
    // past the gate.
    ++runs;
    co_await gate;
    if (fail) throw GrpcError(16, "token expired");
    co_return "fresh-token";
}

// The future and the name are copied into the coroutine's frame, but log is a reference and must
// outlive the wait. A value and a GrpcError are both logged, so one expected list serves both
// outcomes.
QCoro::Task<> awaitAndLog(SharedFuture<std::string> future, std::string name, std::vector<std::string>& log) {
    try {
        const std::string value = co_await future;
        log.push_back(name + ":" + value);
    } catch (const GrpcError& e) {
        log.push_back(name + ":" + e.textForm());
    }
}

TEST(SharedFutureTest, EveryAwaiterGetsTheOneResultInTheOrderTheyWaited) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failure" : "value");
        Completer<void> gate;
        int runs = 0;
        // The task runs up to the gate as soon as it is created, and the future then takes it
        // over. The awaits below share that run, which is why runs ends at 1.
        SharedFuture<std::string> refresh{tokenRefresh(gate.future(), runs, fail)};
        std::vector<std::string> log;
        awaitAndLog(refresh, "first", log);
        awaitAndLog(refresh, "second", log);
        awaitAndLog(refresh, "third", log);
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(refresh.isDone());

        gate.setValue();  // resumes the work, which resumes the waiters before this returns

        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(refresh.isDone());
        const std::string result =
            fail ? "gRPC Error (code: 16, codeName: UNAUTHENTICATED, message: token expired)" : "fresh-token";
        EXPECT_EQ(log, (std::vector<std::string>{"first:" + result, "second:" + result, "third:" + result}));

        // A late awaiter gets the same outcome without waiting.
        awaitAndLog(refresh, "late", log);
        EXPECT_EQ(log.back(), "late:" + result);
    }
}

TEST(SharedFutureTest, EachAwaiterGetsItsOwnCopyOfTheValue) {
    Completer<std::vector<int>> completer;
    auto future = completer.future();
    Outcome<std::vector<int>> a, b;
    captureInto(future.wait(), a);
    captureInto(future.wait(), b);
    completer.setValue({1, 2, 3});
    ASSERT_TRUE(a.done && b.done);
    // The first awaiter's list becomes {1, 2, 3, 4}; the second's stays as it was. The later wait
    // gets {1, 2, 3} as well, so the stored value was not moved out to an earlier awaiter.
    a.value->push_back(4);
    EXPECT_EQ(*b.value, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(testing::runTask(future.wait()), (std::vector<int>{1, 2, 3}));
}

TEST(SharedFutureTest, AWaiterThatAwaitsAgainWhileBeingResumedGoesOnBeforeTheNextWaiter) {
    Completer<int> completer;
    auto future = completer.future();
    std::vector<std::string> log;
    // The lambda object is gone once this statement ends, while its coroutine is still suspended,
    // so everything it needs is passed as a parameter instead of captured.
    [](SharedFuture<int> f, std::vector<std::string>& log) -> QCoro::Task<> {
        log.push_back("a:" + std::to_string(co_await f));
        log.push_back("a again:" + std::to_string(co_await f));
    }(future, log);
    [](SharedFuture<int> f, std::vector<std::string>& log) -> QCoro::Task<> {
        log.push_back("b:" + std::to_string(co_await f));
    }(future, log);

    // When the first waiter is resumed, its second co_await finds the future finished and does not
    // suspend. It therefore logs twice before setValue() gets to the next waiter.
    completer.setValue(7);

    EXPECT_EQ(log, (std::vector<std::string>{"a:7", "a again:7", "b:7"}));
}

TEST(SharedFutureTest, AWaiterThatDropsEveryHandleDoesNotCutOffLaterWaiters) {
    // Held by pointers so that a waiter can destroy them in the middle of the completion.
    auto completer = std::make_unique<Completer<int>>();
    auto future = std::make_unique<SharedFuture<int>>(completer->future());
    std::vector<int> seen;
    [](SharedFuture<int> f, std::vector<int>& seen, std::unique_ptr<Completer<int>>& completer,
       std::unique_ptr<SharedFuture<int>>& future) -> QCoro::Task<> {
        seen.push_back(co_await f);
        // Destroys the Completer whose setValue() is still running further up the stack. The list
        // of waiters has to survive this, or the second waiter would never be resumed.
        completer.reset();
        future.reset();
    }(*future, seen, completer, future);
    [](SharedFuture<int> f, std::vector<int>& seen) -> QCoro::Task<> { seen.push_back(co_await f); }(*future, seen);

    completer->setValue(5);

    EXPECT_EQ(seen, (std::vector<int>{5, 5}));
}

TEST(SharedFutureTest, VoidFutureFromAFinishedTaskIsDoneAtOnce) {
    SharedFuture<void> done{[]() -> QCoro::Task<> { co_return; }()};
    EXPECT_TRUE(done.isDone());
    bool passed = false;
    [](SharedFuture<void> f, bool& passed) -> QCoro::Task<> {
        co_await f;
        passed = true;
    }(done, passed);
    EXPECT_TRUE(passed);  // no event loop ran: awaiting a finished future does not suspend

    // The co_return after the throw makes the lambda a coroutine, so the error is stored in the
    // task and the constructor does not throw.
    SharedFuture<void> failed{[]() -> QCoro::Task<> { throw StateError("no session"); co_return; }()};
    EXPECT_TRUE(failed.isDone());
    EXPECT_THROW(testing::runTask(failed.wait()), StateError);
}

TEST(SharedFutureTest, CompleterRejectsASecondCompletionAndAnEmptyError) {
    Completer<int> completer;
    // Nobody is waiting yet; the error is kept for whoever asks for the future later.
    completer.setError(std::make_exception_ptr(FormatError("bad")));
    try {
        completer.setValue(1);
        FAIL() << "completed twice";
    } catch (const StateError& e) {
        EXPECT_EQ(e.textForm(), "Bad state: Future already completed");
    }
    EXPECT_THROW(completer.setError(std::make_exception_ptr(FormatError("again"))), StateError);
    EXPECT_THROW(Completer<void>().setError(nullptr), std::invalid_argument);

    // The first outcome stands.
    Outcome<int> outcome;
    // The future is requested after the refused attempts: had either got through, this would give
    // 1 or the text "again".
    captureInto(completer.future().wait(), outcome);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.errorText(), "FormatException: bad");
}

}  // namespace
}  // namespace zelvo
