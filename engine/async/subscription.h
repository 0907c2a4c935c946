// A listener's registration with a BroadcastStream or an Observable. Dropping it (or cancel()) stops
// delivery, also of stream events already queued for that listener.
#pragma once

#include <functional>
#include <utility>

namespace zelvo {

class Subscription {
public:
    Subscription() = default;
    // `cancel` runs once, on cancel() or destruction, whichever comes first.
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { cancel(); }

    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept;

    void cancel();
    // True until cancelled (a default-constructed one is never active).
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace zelvo
