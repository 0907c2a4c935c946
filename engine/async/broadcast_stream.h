// Events for any number of listeners, delivered queued: add() only posts the event, and each listener
// runs after the emitter reaches its next wait (the next co_await or the return to the event loop).
// So an emitter that changes its flags right after add() has its listeners see the changed flags;
// screens rely on that order. Listeners get events in the order they were added, and only events
// added while they listen. Delivery is on the main thread, also for events added on another thread.
//
// (The method is add(), not emit(): Qt defines `emit` as a macro.)
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "engine/async/main_thread.h"
#include "engine/async/shared_future.h"
#include "engine/async/subscription.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo {

template <class T>
class BroadcastStream {
public:
    using Listener = std::function<void(const T&)>;

    BroadcastStream() : state_(std::make_shared<State>()) {}
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;

    // Queues `event` for every current listener. A listener that throws is reported as uncaught;
    // the others still get the event.
    void add(T event) {
        std::vector<std::shared_ptr<Entry>> targets;
        {
            std::lock_guard lock(state_->mutex);
            targets = state_->listeners;
        }
        if (targets.empty()) return;
        detail::postToMainThread([targets = std::move(targets), event = std::move(event)] {
            for (const auto& entry : targets) {
                // Checked per listener: an earlier listener may have cancelled a later one.
                if (!entry->active) continue;
                try {
                    entry->callback(event);
                } catch (...) {
                    reportUncaughtError(std::current_exception(), "BroadcastStream listener");
                }
            }
        });
    }

    // Call on the main thread. Delivery stops when the subscription is cancelled or dropped, also for
    // events already queued.
    Subscription listen(Listener listener) {
        auto entry = std::make_shared<Entry>(std::move(listener));
        {
            std::lock_guard lock(state_->mutex);
            state_->listeners.push_back(entry);
        }
        return Subscription([weakState = std::weak_ptr<State>(state_), weakEntry = std::weak_ptr<Entry>(entry)] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            entry->active = false;
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->listeners, entry);
            }
        });
    }

    // The first event added after this call.
    QCoro::Task<T> next() {
        Completer<T> completer;
        Subscription subscription = listen([completer](const T& event) mutable {
            if (!completer.isDone()) completer.setValue(event);
        });
        return awaitNext(std::move(subscription), completer.future());
    }

private:
    struct Entry {
        explicit Entry(Listener cb) : callback(std::move(cb)) {}
        Listener callback;
        std::atomic<bool> active{true};
    };
    // Shared with queued deliveries and subscriptions, so either may outlive the stream.
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> listeners;
    };

    static QCoro::Task<T> awaitNext(Subscription subscription, SharedFuture<T> event) {
        co_return co_await event;
    }

    std::shared_ptr<State> state_;
};

}  // namespace zelvo
