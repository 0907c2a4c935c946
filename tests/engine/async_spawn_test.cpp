/*
 * Checks that spawn() runs work nobody awaits and hands a failure to the uncaught-error handler
 * together with the given context. Each test installs an UncaughtCapture before spawning, because
 * a failure may be reported before spawn() even returns; otherwise it is reported inside
 * gate.setValue().
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "tests/engine/async_test_helpers.h"

namespace zelvo {
namespace {

// Has no co_return; the co_await alone makes it a coroutine, so the exception ends up in the task.
QCoro::Task<int> failAfter(SharedFuture<void> gate) {
    co_await gate;
    throw GrpcError(14, "unreachable");
}

TEST(SpawnTest, AFailureReachesTheUncaughtHandlerWithItsContext) {
    testing::UncaughtCapture uncaught;
    Completer<void> gate;
    spawn(failAfter(gate.future()), "ServerService.refresh");
    EXPECT_TRUE(uncaught.reports.empty());

    gate.setValue();

    ASSERT_EQ(uncaught.reports.size(), 1u);
    EXPECT_EQ(uncaught.reports[0].textForm, "gRPC Error (code: 14, codeName: UNAVAILABLE, message: unreachable)");
    EXPECT_EQ(uncaught.reports[0].context, "ServerService.refresh");
}

TEST(SpawnTest, AFailureBeforeTheFirstWaitIsReportedToo) {
    testing::UncaughtCapture uncaught;
    // The trailing () calls the lambda, so spawn() gets a task that has already failed. The next
    // call passes the lambda itself.
    spawn([]() -> QCoro::Task<> { throw StateError("no session"); co_return; }(), "coroutine");
    // A plain callable that fails before it even returns a task.
    spawn([]() -> QCoro::Task<> { throw FormatError("bad link"); }, "callable");
    ASSERT_EQ(uncaught.reports.size(), 2u);
    EXPECT_EQ(uncaught.reports[0].textForm, "Bad state: no session");
    EXPECT_EQ(uncaught.reports[0].context, "coroutine");
    EXPECT_EQ(uncaught.reports[1].textForm, "FormatException: bad link");
    EXPECT_EQ(uncaught.reports[1].context, "callable");
}

TEST(SpawnTest, ACoroutineLambdasCapturesLiveUntilItsTaskEnds) {
    testing::UncaughtCapture uncaught;
    Completer<void> gate;
    std::string seen;
    // The lambda is a temporary that ends with this statement, while its coroutine reads `text`
    // after the gate opens, so spawn() must keep the lambda until the task ends.
    spawn(
        [gate = gate.future(), text = std::string(64, 'x'), &seen]() -> QCoro::Task<std::string> {
            co_await gate;
            seen = text;
            co_return text;
        },
        "lambda");
    gate.setValue();
    EXPECT_EQ(seen, std::string(64, 'x'));
    EXPECT_TRUE(uncaught.reports.empty());
}

}  // namespace
}  // namespace zelvo
