// A result that many coroutines can await. A QCoro::Task hands its result to one awaiter only, so
// single-flight work (one token refresh for every caller that needs it, a queue's tail) shares a
// SharedFuture instead.
//
// Waiters are resumed in the order they started waiting, inline, when the result arrives; each gets
// its own copy of the value, or the same exception rethrown. Awaiting a finished future does not
// suspend. The handle is cheap to copy: copies share one result.
//
//     SharedFuture<Tokens> refresh{refreshTokens()};    // drives the task
//     Tokens tokens = co_await refresh;                  // from as many coroutines as need it
//
//     Completer<void> ready;                             // or completed by hand
//     ready.setValue();
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QCoro/QCoroTask>

#include "engine/async/outcome.h"
#include "engine/core/errors.h"

namespace zelvo {

template <class T>
class Completer;

namespace detail {

struct Unit {};

template <class T>
class SharedState {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

    bool isDone() const { return result_.index() != 0; }

    void complete(Stored value) {
        result_.template emplace<1>(std::move(value));
        resumeWaiters();
    }
    void fail(std::exception_ptr error) {
        result_.template emplace<2>(std::move(error));
        resumeWaiters();
    }

    void addWaiter(std::coroutine_handle<> waiter) { waiters_.push_back(waiter); }

    T get() const {
        if (result_.index() == 2) std::rethrow_exception(std::get<2>(result_));
        if constexpr (!std::is_void_v<T>) return std::get<1>(result_);
    }

private:
    void resumeWaiters() {
        // Taken out first: a resumed waiter that awaits this future again finds it done and goes on
        // without suspending, so the list does not change under the loop.
        auto waiters = std::exchange(waiters_, {});
        for (auto waiter : waiters) waiter.resume();
    }

    std::variant<std::monostate, Stored, std::exception_ptr> result_;
    std::vector<std::coroutine_handle<>> waiters_;
};

template <class T>
class SharedFutureAwaiter {
public:
    explicit SharedFutureAwaiter(std::shared_ptr<SharedState<T>> state) : state_(std::move(state)) {}
    bool await_ready() const noexcept { return state_->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter) { state_->addWaiter(waiter); }
    T await_resume() const { return state_->get(); }

private:
    // Held by the awaiting frame, so the result outlives every handle to the future.
    std::shared_ptr<SharedState<T>> state_;
};

}  // namespace detail

template <class T>
class SharedFuture {
public:
    // Drives `task` (already started) to its end and keeps its outcome for every awaiter.
    explicit SharedFuture(QCoro::Task<T> task) : state_(std::make_shared<State>()) {
        drive(std::move(task), state_);
    }

    bool isDone() const { return state_->isDone(); }

    // The result as a task of its own, for code that wants a Task<T> rather than an awaitable.
    QCoro::Task<T> wait() const { return waitOn(state_); }

    auto operator co_await() const noexcept { return detail::SharedFutureAwaiter<T>{state_}; }

private:
    using State = detail::SharedState<T>;
    friend class Completer<T>;

    explicit SharedFuture(std::shared_ptr<State> state) : state_(std::move(state)) {}

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        auto settled = settle(std::move(task));
        auto outcome = co_await std::move(settled);
        // Waiters are resumed here, outside any catch block, where no exception is in flight.
        if (!outcome.ok()) {
            state->fail(outcome.error());
        } else if constexpr (std::is_void_v<T>) {
            state->complete({});
        } else {
            state->complete(std::move(outcome).value());
        }
    }

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        co_return co_await detail::SharedFutureAwaiter<T>{std::move(state)};
    }

    std::shared_ptr<State> state_;
};

// The writing end of a SharedFuture: completes it once, with a value or an error. Copies share one
// future. Completing it again is a StateError.
template <class T>
class Completer {
public:
    using Stored = typename detail::SharedState<T>::Stored;

    Completer() : state_(std::make_shared<detail::SharedState<T>>()) {}

    SharedFuture<T> future() const { return SharedFuture<T>{state_}; }
    bool isDone() const { return state_->isDone(); }

    // Resumes the waiters before returning.
    void setValue(Stored value)
        requires(!std::is_void_v<T>)
    {
        auto state = checkedState();
        state->complete(std::move(value));
    }
    void setValue()
        requires std::is_void_v<T>
    {
        auto state = checkedState();
        state->complete({});
    }
    void setError(std::exception_ptr error) {
        if (!error) throw std::invalid_argument("Completer::setError needs an error");
        auto state = checkedState();
        state->fail(std::move(error));
    }

private:
    // A local copy keeps the state alive while resumed waiters run, even if they drop this completer.
    std::shared_ptr<detail::SharedState<T>> checkedState() const {
        if (state_->isDone()) throw StateError("Future already completed");
        return state_;
    }

    std::shared_ptr<detail::SharedState<T>> state_;
};

}  // namespace zelvo
