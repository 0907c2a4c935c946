#include "engine/async/main_thread.h"

#include <atomic>
#include <mutex>
#include <vector>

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

// Calls that can no longer be posted, kept unrun until the process ends (see postToMainThreadWhileAlive).
// Never destroyed, so nothing they hold is released by an exiting process either.
std::mutex parkedMutex;
std::vector<std::function<void()>>* parked = nullptr;

void park(std::function<void()> call) {
    std::lock_guard lock(parkedMutex);
    if (!parked) parked = new std::vector<std::function<void()>>();
    parked->push_back(std::move(call));
}

void post(QCoreApplication* app, std::function<void()> call) {
    ++pendingCalls;
    // The application object lives on the main thread, so a queued call on it runs there. Qt frees
    // the posted functor where its last reference drops, which is sometimes the posting thread (when
    // the event has already been delivered before invokeMethod returns there): the call is therefore
    // taken out of the functor and destroyed inside it, on the main thread, with what it captured.
    QMetaObject::invokeMethod(
        app,
        [call = std::move(call)]() mutable {
            --pendingCalls;
            std::function<void()> running;
            running.swap(call);
            try {
                running();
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
    {
        std::lock_guard lock(liveAppMutex);
        if (liveApp) {
            post(liveApp, std::move(call));
            return true;
        }
    }
    park(std::move(call));
    return false;
}

int pendingMainThreadCalls() { return pendingCalls.load(); }

}  // namespace zelvo::detail
