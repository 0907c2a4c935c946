// A value whose listeners are told synchronously, inside set(), and only when it really changed.
// Listeners may subscribe, unsubscribe themselves or others, or set the value again while being
// notified. A set() from inside a notification wins: the outer round stops, so no listener is left
// with an older value than the current one.
//
// `Equal` decides what counts as a change; it defaults to operator== (types without one, such as
// protobuf messages, pass their own).
//
// Only the owner sets: it keeps the Observable private and hands out an ObservableView, which reads
// and listens but cannot set.
//
//     ObservableView<bool> killSwitch() const { return killSwitch_.view(); }
//     ...
//     Observable<bool> killSwitch_{false};
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/async/subscription.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo {

template <class T, class Equal>
class ObservableView;

template <class T, class Equal = std::equal_to<T>>
class Observable {
public:
    using Listener = std::function<void(const T&)>;

    explicit Observable(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return state_->value; }

    // Notifies every listener before returning when `next` differs from the current value. A listener
    // that throws is reported as uncaught; the others are still notified.
    void set(T next) {
        // A listener may destroy this object; the local copy keeps the state for the rest of the round.
        std::shared_ptr<State> state = state_;
        if (Equal{}(state->value, next)) return;
        state->value = std::move(next);
        const std::uint64_t round = ++state->round;
        const auto targets = state->listeners;
        for (const auto& entry : targets) {
            if (state->round != round) return;
            if (!entry->active) continue;
            try {
                entry->callback(state->value);
            } catch (...) {
                reportUncaughtError(std::current_exception(), "Observable listener");
            }
        }
    }

    // Listens to later changes (the current value is not replayed). Listening does not change the
    // value, so a read-only view may do it too.
    Subscription subscribe(Listener listener) const {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        state_->listeners.push_back(entry);
        return Subscription([weakState = std::weak_ptr<State>(state_), weakEntry = std::weak_ptr<Entry>(entry)] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            entry->active = false;
            if (auto state = weakState.lock()) std::erase(state->listeners, entry);
        });
    }

    // Reads and listens to this observable; valid while it lives.
    ObservableView<T, Equal> view() const { return ObservableView<T, Equal>(*this); }

private:
    struct Entry {
        Listener callback;
        bool active;
    };
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        T value;
        std::vector<std::shared_ptr<Entry>> listeners;
        std::uint64_t round = 0;
    };

    std::shared_ptr<State> state_;
};

// The read side of an Observable: its value and its change notifications, without set(). A cheap
// handle to its owner's observable, which must outlive it.
template <class T, class Equal = std::equal_to<T>>
class ObservableView {
public:
    using Listener = typename Observable<T, Equal>::Listener;

    explicit ObservableView(const Observable<T, Equal>& source) : source_(&source) {}

    const T& value() const { return source_->value(); }
    Subscription subscribe(Listener listener) const { return source_->subscribe(std::move(listener)); }

private:
    const Observable<T, Equal>* source_;
};

}  // namespace zelvo
