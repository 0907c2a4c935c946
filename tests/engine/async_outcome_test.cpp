/*
 * Checks that settle() for asynchronous work and capture() for plain calls turn a thrown exception
 * into an Outcome that holds either a value or the error. The waiting tests share one path: a
 * Completer gate holds the work back, awaitInto() starts waiting and later stores the Outcome, and
 * gate.setValue() resumes both before it returns. That is why done can be checked on the next line
 * without an event loop. The same failure cases are run through settle() and capture().
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/async/outcome.h"
#include "engine/async/shared_future.h"
#include "tests/engine/async_test_helpers.h"

namespace zelvo {
namespace {

// Awaits `settled` and keeps what it gave; `done` shows the awaiting coroutine got past the wait.
template <class T>
struct Awaited {
    bool done = false;
    // Empty until the wait ends; the Outcome is then built in place, so it needs no default state.
    std::optional<Outcome<T>> outcome;
};

// `into` is held by reference across the wait, so the caller's Awaited must live until the task
// ends. The outcome is stored before done is set, so done means there is an outcome to read.
// Should settle() itself throw, done stays false and the test's ASSERT_TRUE(done) stops it.
template <class T>
QCoro::Task<> awaitInto(QCoro::Task<Outcome<T>> settled, Awaited<T>& into) {
    into.outcome.emplace(co_await std::move(settled));
    into.done = true;
}

// Work that waits for `gate`, then answers with `value` or throws what `fail` throws.
QCoro::Task<std::string> gated(SharedFuture<void> gate, std::function<void()> fail, std::string value) {
    // The parameters are taken by value, so they live in the coroutine's frame and are still there
    // after the wait.
    co_await gate;
    // An empty function, which is what passing nullptr gives, means success.
    if (fail) fail();
    co_return value;
}

std::string textOf(const std::exception_ptr& error) { return describe(error).textForm; }

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    std::string text;
};

// Built once, on the first call, so the returned reference stays valid. The first two texts are
// spelled out; the last two come from describe() itself, so those cases check that the same error
// arrives, not how it is worded.
const std::vector<FailureCase>& failureCases() {
    static const std::vector<FailureCase> cases = {
        {"ours", [] { throw GrpcError(14, "unreachable"); },
         "gRPC Error (code: 14, codeName: UNAVAILABLE, message: unreachable)"},
        {"state", [] { throw StateError("no session"); }, "Bad state: no session"},
        {"standard", [] { throw std::out_of_range("index 3"); }, describe(std::make_exception_ptr(std::out_of_range("index 3"))).textForm},
        {"not an exception class", [] { throw 42; }, describe(std::make_exception_ptr(42)).textForm},
    };
    return cases;
}

TEST(OutcomeTest, SettleGivesTheValueOfAWorkThatWaited) {
    Completer<void> gate;
    Awaited<std::string> awaited;
    awaitInto(settle(gated(gate.future(), nullptr, "ready")), awaited);
    // Shows the work really is suspended at the gate, so the result below comes from a resumed
    // task.
    EXPECT_FALSE(awaited.done);

    gate.setValue();

    ASSERT_TRUE(awaited.done);
    const Outcome<std::string>& outcome = *awaited.outcome;
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.error(), nullptr);
    EXPECT_EQ(outcome.value(), "ready");
    EXPECT_NO_THROW(outcome.rethrow());
}

TEST(OutcomeTest, SettleKeepsEveryKindOfFailureInsteadOfThrowing) {
    for (const auto& c : failureCases()) {
        SCOPED_TRACE(c.name);
        // A new gate for each case, because a Completer accepts one completion only.
        Completer<void> gate;
        Awaited<std::string> awaited;
        awaitInto(settle(gated(gate.future(), c.fail, "unused")), awaited);
        gate.setValue();

        ASSERT_TRUE(awaited.done);
        const Outcome<std::string>& outcome = *awaited.outcome;
        EXPECT_FALSE(outcome.ok());
        ASSERT_NE(outcome.error(), nullptr);
        EXPECT_EQ(textOf(outcome.error()), c.text);
        // Both ways of getting at it throw the very failure the work threw, not a copy of its text.
        std::exception_ptr fromValue, fromRethrow;
        try {
            (void)outcome.value();
        } catch (...) {
            fromValue = std::current_exception();
        }
        try {
            outcome.rethrow();
        } catch (...) {
            fromRethrow = std::current_exception();
        }
        // Two exception_ptr are equal only if both are null or both refer to the same exception
        // object, and null was ruled out above.
        EXPECT_EQ(fromValue, outcome.error());
        EXPECT_EQ(fromRethrow, outcome.error());
    }
}

TEST(OutcomeTest, SettleOfAVoidTaskTellsSuccessFromFailure) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failure" : "success");
        Completer<void> gate;
        Awaited<void> awaited;
        // Gate and flag are parameters, not captures: parameters are kept in the coroutine's
        // frame, while captures would belong to the lambda object.
        auto work = [](SharedFuture<void> gate, bool fail) -> QCoro::Task<> {
            co_await gate;
            if (fail) throw StateError("stopped");
        };
        awaitInto(settle(work(gate.future(), fail)), awaited);
        EXPECT_FALSE(awaited.done);
        gate.setValue();

        ASSERT_TRUE(awaited.done);
        EXPECT_EQ(awaited.outcome->ok(), !fail);
        if (fail) {
            EXPECT_EQ(textOf(awaited.outcome->error()), "Bad state: stopped");
            // For void there is no value to return, but value() still throws the stored failure.
            EXPECT_THROW(awaited.outcome->value(), StateError);
        } else {
            EXPECT_NO_THROW(awaited.outcome->value());
        }
    }
}

TEST(OutcomeTest, AWorkThatEndsWithoutWaitingIsSettledAtOnce) {
    Awaited<int> value;
    // The lambda is called on the spot, so settle() receives a task that has already finished.
    awaitInto(settle([]() -> QCoro::Task<int> { co_return 7; }()), value);
    ASSERT_TRUE(value.done);
    EXPECT_EQ(value.outcome->value(), 7);

    Awaited<void> failure;
    awaitInto(settle([]() -> QCoro::Task<> {
                  throw FormatError("bad link");
                  // Never reached, but it makes the lambda a coroutine, so the exception is stored
                  // in the task instead of leaving the call.
                  co_return;
              }()),
              failure);
    ASSERT_TRUE(failure.done);
    EXPECT_EQ(textOf(failure.outcome->error()), "FormatException: bad link");
}

TEST(OutcomeTest, SettleOfACallableKeepsItAliveAndKeepsAFailureOfTheCallItself) {
    Completer<void> gate;
    Awaited<std::string> lambda;
    // The lambda is passed uncalled and is a temporary that ends with this statement, before the
    // gate opens. settle() must therefore keep its own copy until the task ends, or `text` would
    // be read after its destruction.
    awaitInto(settle([gate = gate.future(), text = std::string(64, 'x')]() -> QCoro::Task<std::string> {
                  co_await gate;
                  co_return text;  // a capture, read after the wait
              }),
              lambda);
    gate.setValue();
    ASSERT_TRUE(lambda.done);
    EXPECT_EQ(lambda.outcome->value(), std::string(64, 'x'));

    // Fails before there is any task to await.
    Awaited<void> call;
    // Without a co_return this lambda is an ordinary function, so the exception comes out of the
    // call itself and settle() has to catch it there.
    awaitInto(settle([]() -> QCoro::Task<> { throw StateError("no channel"); }), call);
    ASSERT_TRUE(call.done);
    EXPECT_EQ(textOf(call.outcome->error()), "Bad state: no channel");
}

TEST(OutcomeTest, CaptureKeepsWhatASynchronousCallReturnedOrThrew) {
    EXPECT_EQ(capture([] { return std::string("kept"); }).value(), "kept");
    int calls = 0;
    EXPECT_TRUE(capture([&] { ++calls; }).ok());
    EXPECT_EQ(calls, 1);

    for (const auto& c : failureCases()) {
        SCOPED_TRACE(c.name);
        // fail() throws in each of these cases; the return only gives capture() a non-void result
        // type.
        const auto outcome = capture([&]() -> int {
            c.fail();
            return 0;
        });
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(textOf(outcome.error()), c.text);
    }

    // A value that can only be moved is handed out by moving the outcome.
    auto owned = capture([] { return std::make_unique<int>(5); });
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 5);
}

TEST(OutcomeTest, AFailureWithoutAnErrorIsRefused) {
    // error() is null for a success, so a failure holding null could not be told from one by its
    // error.
    EXPECT_THROW(Outcome<int>::failure(nullptr), std::invalid_argument);
    EXPECT_THROW(Outcome<void>::failure(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace zelvo
