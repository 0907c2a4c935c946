// What became of a piece of work: its value, or the failure it ended with. For "await, keep the
// failure, then decide" — a coroutine cannot co_await inside a catch block, so a failure that needs
// an awaited clean-up (a rollback, a stop) is taken out of the try first:
//
//     auto start = startTunnel(config);                  // name the task before awaiting it
//     auto started = co_await settle(std::move(start));  // never throws
//     if (!started.ok()) {
//         auto rollback = rollBack();
//         co_await std::move(rollback);
//         started.rethrow();
//     }
//
// `capture(f)` does the same for synchronous code. An Outcome that failed always holds a non-null
// error; one that succeeded holds none.
#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

namespace zelvo {

template <class T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::move(value)); }
    static Outcome failure(std::exception_ptr error) { return Outcome(checked(std::move(error))); }

    bool ok() const { return !error_; }
    // Null when the work succeeded.
    const std::exception_ptr& error() const { return error_; }
    // Throws the failure again, if there was one.
    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }

    // The value; the failure is thrown again when there is none.
    T& value() & {
        rethrow();
        return *value_;
    }
    const T& value() const& {
        rethrow();
        return *value_;
    }
    T&& value() && {
        rethrow();
        return std::move(*value_);
    }

private:
    explicit Outcome(T value) : value_(std::move(value)) {}
    explicit Outcome(std::exception_ptr error) : error_(std::move(error)) {}

    static std::exception_ptr checked(std::exception_ptr error) {
        if (!error) throw std::invalid_argument("Outcome::failure needs an error");
        return error;
    }

    std::optional<T> value_;
    std::exception_ptr error_;
};

template <>
class Outcome<void> {
public:
    static Outcome success() { return Outcome(nullptr); }
    static Outcome failure(std::exception_ptr error) {
        if (!error) throw std::invalid_argument("Outcome::failure needs an error");
        return Outcome(std::move(error));
    }

    bool ok() const { return !error_; }
    const std::exception_ptr& error() const { return error_; }
    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }
    void value() const { rethrow(); }

private:
    explicit Outcome(std::exception_ptr error) : error_(std::move(error)) {}

    std::exception_ptr error_;
};

namespace detail {

template <class R>
inline constexpr bool isQCoroTask = false;
template <class T>
inline constexpr bool isQCoroTask<QCoro::Task<T>> = true;

template <class R>
struct TaskResult;
template <class T>
struct TaskResult<QCoro::Task<T>> {
    using type = T;
};

}  // namespace detail

// Calls `f` and keeps what it returned or threw.
template <class F>
    requires std::invocable<F&>
Outcome<std::invoke_result_t<F&>> capture(F&& f) {
    using T = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<T>) {
            std::invoke(f);
            return Outcome<void>::success();
        } else {
            return Outcome<T>::success(std::invoke(f));
        }
    } catch (...) {
        return Outcome<T>::failure(std::current_exception());
    }
}

// Awaits `task` (already started) to its end; the result is never a thrown failure.
template <class T>
QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Outcome<void>::success();
        } else {
            co_return Outcome<T>::success(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome<T>::failure(error);
}

// Calls `callable` (which returns a QCoro::Task) and awaits its task, keeping the callable alive until
// the task ends, so a coroutine lambda's captures stay valid. A failure thrown by the call itself,
// before any task exists, is kept too.
template <class F>
    requires std::invocable<F&> && detail::isQCoroTask<std::invoke_result_t<F&>>
QCoro::Task<Outcome<typename detail::TaskResult<std::invoke_result_t<F&>>::type>> settle(F callable) {
    using T = typename detail::TaskResult<std::invoke_result_t<F&>>::type;
    auto called = capture(callable);
    if (!called.ok()) co_return Outcome<T>::failure(called.error());
    auto settled = settle(std::move(called).value());
    co_return co_await std::move(settled);
}

}  // namespace zelvo
