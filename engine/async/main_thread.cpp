#include "engine/async/main_thread.h"

#include <atomic>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>

#include "engine/core/errors.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo::detail {
namespace {
std::atomic<int> pendingCalls{0};

// The application object while it lives, for posts from other threads; cleared under the lock by a
// post routine, which Qt runs at the start of the application object's destruction.
std::mutex liveAppMutex;
QCoreApplication* liveApp = nullptr;

void forgetApplication() {
    std::lock_guard lock(liveAppMutex);
    liveApp = nullptr;
}

void post(QCoreApplication* app, std::function<void()> call) {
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

}  // namespace

void postToMainThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw StateError("no QCoreApplication to deliver queued calls on");
    post(app, std::move(call));
}

void trackApplicationEnd() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw StateError("no QCoreApplication to deliver queued calls on");
    {
        std::lock_guard lock(liveAppMutex);
        if (liveApp == app) return;
        liveApp = app;
    }
    qAddPostRoutine(forgetApplication);
}

bool postToMainThreadWhileAlive(std::function<void()> call) {
    // Held while posting, so the application cannot begin its destruction in between.
    std::lock_guard lock(liveAppMutex);
    if (!liveApp) return false;
    post(liveApp, std::move(call));
    return true;
}

int pendingMainThreadCalls() { return pendingCalls.load(); }

}  // namespace zelvo::detail
