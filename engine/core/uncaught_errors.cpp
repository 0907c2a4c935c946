/*
 * Keeps one process-wide handler behind a mutex and gives failures to it, or to the log while none
 * is installed. Installing swaps the slot and returns the old value.
 */
#include "engine/core/uncaught_errors.h"

#include <mutex>

#include "engine/core/logger.h"

namespace zelvo {
namespace {
std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}
UncaughtErrorHandler& handlerSlot() {
    static UncaughtErrorHandler h;
    return h;
}
}  // namespace

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    std::lock_guard lock(handlerMutex());
    std::swap(handlerSlot(), handler);
    return handler;
}

void reportUncaughtError(const std::exception_ptr& error, const std::string& context) {
    UncaughtErrorHandler handler;
    {
        // Only the copy is made under the lock; the handler runs after release, so it may install
        // another handler without deadlock.
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    try {
        if (handler) {
            handler(error, context);
            return;
        }
        Log::failure("Uncaught", "🚨 Uncaught error in " + context + ":", error);
    } catch (...) {
        // A failing handler must not take the process down with it.
    }
}

}  // namespace zelvo
