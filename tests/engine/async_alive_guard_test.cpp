/*
 * Checks that work begun on behalf of an object stops once that object is destroyed, both for a
 * guarded callback and for a coroutine suspended at the time. Each test destroys the owner while
 * work is outstanding, lets that work continue and looks at what it did.
 */
#include <memory>

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

#include "engine/async/alive_guard.h"
#include "engine/async/shared_future.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

struct Owner {
    int seen = 0;
    AliveGuard alive_;
};

TEST(AliveGuardTest, TokensAndGuardedCallbacksStopWhenTheOwnerDies) {
    auto owner = std::make_unique<Owner>();
    const auto token = owner->alive_.token();
    auto callback = owner->alive_.guard([o = owner.get()](int n) { o->seen += n; });
    callback(2);
    EXPECT_EQ(owner->seen, 2);
    EXPECT_TRUE(token);

    Owner copy = *owner;  // a copy lives on its own
    owner.reset();
    EXPECT_FALSE(token);
    callback(3);  // would write into freed memory if it ran
    EXPECT_TRUE(copy.alive_.token());
    EXPECT_FALSE(AliveGuard::Token());
}

TEST(AliveGuardTest, ACoroutineWaitingWhenItsOwnerDiesTouchesNothingAfterTheWait) {
    auto owner = std::make_unique<Owner>();
    Completer<int> completer;
    bool resumedAfterDeath = false;
    auto run = [&](Owner* self) -> QCoro::Task<> {
        // Taken while self is still valid and kept in the coroutine frame, because reading
        // self->alive_ after the wait would touch freed memory.
        const auto alive = self->alive_.token();
        auto wait = completer.future().wait();
        const int value = co_await std::move(wait);
        if (!alive) {
            resumedAfterDeath = true;
            co_return;
        }
        self->seen = value;
    };
    // Runs up to the co_await before returning, so the token predates the reset below.
    auto task = run(owner.get());
    owner.reset();
    completer.setValue(7);
    testing::drainEvents();
    EXPECT_TRUE(resumedAfterDeath);
}

}  // namespace
}  // namespace zelvo
