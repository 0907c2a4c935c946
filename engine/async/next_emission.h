#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "engine/async/shared_future.h"

namespace zelvo {

// Waits for the next emission of `signal` by `sender`, dropping its arguments. The waiter resumes
// from the event loop once the emission has returned, so it may destroy the sender (a local
// QProcess, say) without pulling it out from under its own signal. Meant for private signals (their
// last argument is QObject::QPrivateSignal, which Qt passes as a null pointer): QCoro's awaiter
// forwards every argument and so binds a reference to that null tag, which the undefined-behaviour
// sanitizer reports. The sender must outlive the wait.
template <class Sender, class Signal>
QCoro::Task<> nextEmission(Sender* sender, Signal signal) {
    Completer<void> emitted;
    const QMetaObject::Connection connection = QObject::connect(sender, signal, sender, [emitted] {
        QTimer::singleShot(0, [emitted]() mutable {
            if (!emitted.isDone()) emitted.setValue();
        });
    });
    co_await emitted.future();
    QObject::disconnect(connection);
}

}  // namespace zelvo
