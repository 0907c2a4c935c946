#include "engine/async/main_thread.h"

#include <atomic>

#include <QCoreApplication>
#include <QMetaObject>

#include "engine/core/errors.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo::detail {
namespace {
std::atomic<int> pendingCalls{0};
}  // namespace

void postToMainThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw StateError("no QCoreApplication to deliver queued calls on");
    ++pendingCalls;
    // The application object lives on the main thread, so a queued call on it runs there.
    QMetaObject::invokeMethod(
        app,
        [call = std::move(call)] {
            --pendingCalls;
            try {
                call();
            } catch (...) {
                // An exception must not cross Qt's event loop.
                reportUncaughtError(std::current_exception(), "queued call");
            }
        },
        Qt::QueuedConnection);
}

int pendingMainThreadCalls() { return pendingCalls.load(); }

}  // namespace zelvo::detail
