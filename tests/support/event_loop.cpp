/*
 * Runs the Qt event loop by hand: the spin functions wait in real time with short sleeps between
 * rounds, while drainEvents() handles what is pending and returns without sleeping.
 */
#include "tests/support/event_loop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <stdexcept>

namespace zelvo::testing {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done()) QThread::msleep(1);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void drainEvents() {
    // Handling one event may post another, so several rounds are made; a chain that needs more
    // than eight is left unfinished.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void failTimeout(const char* what) { throw std::runtime_error(what); }

}  // namespace zelvo::testing
