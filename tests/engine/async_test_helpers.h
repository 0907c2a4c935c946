// Small helpers shared by the async tests.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <QCoro/QCoroTask>

#include "engine/core/errors.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo::testing {

// Collects uncaught-error reports while it lives, then puts the previous handler back.
class UncaughtCapture {
public:
    struct Report {
        std::string textForm;
        std::string context;
    };

    UncaughtCapture() {
        previous_ = setUncaughtErrorHandler([this](const std::exception_ptr& error, const std::string& context) {
            reports.push_back({describe(error).textForm, context});
        });
    }
    ~UncaughtCapture() { setUncaughtErrorHandler(std::move(previous_)); }
    UncaughtCapture(const UncaughtCapture&) = delete;
    UncaughtCapture& operator=(const UncaughtCapture&) = delete;

    std::vector<Report> reports;

private:
    UncaughtErrorHandler previous_;
};

// Where a task ended, for tests that drive time themselves instead of spinning the event loop.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;

    std::string errorText() const { return describe(error).textForm; }
};

template <class T>
QCoro::Task<> captureInto(QCoro::Task<T> task, Outcome<T>& outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.value.emplace(true);
        } else {
            outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.done = true;
}

}  // namespace zelvo::testing
