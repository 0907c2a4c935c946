// A result that one coroutine awaits and that is given later, or never. "Never" must still end the
// wait: whoever holds the other end (a page, a sheet) abandons it when it goes away, and the awaiting
// coroutine resumes with no result instead of hanging.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "engine/core/errors.h"

namespace zelvo {

template <class T>
class PendingResult {
public:
    PendingResult() : state_(std::make_shared<State>()) {}

    // The first outcome wins; later ones are ignored. Const: they act on the shared state, not the handle.
    void complete(T value) const { finish(std::optional<T>(std::move(value))); }
    void abandon() const { finish(std::nullopt); }
    bool isDone() const { return state_->done; }

    // Copies share one state, so the awaiting side and the giving side can each keep a handle.
    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<typename PendingResult::State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> waiter) {
                if (state->waiter) throw StateError("a pending result has only one awaiter");
                state->waiter = waiter;
            }
            std::optional<T> await_resume() { return std::move(state->value); }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

    void finish(std::optional<T> value) const {
        if (state_->done) return;
        state_->done = true;
        state_->value = std::move(value);
        auto waiter = std::exchange(state_->waiter, {});
        if (!waiter) return;
        // Resume from the event loop, never from inside the click handler or destructor that gave
        // the outcome: the awaiting code may delete the very widget that is still on the stack.
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        } else {
            waiter.resume();
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace zelvo
