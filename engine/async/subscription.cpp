#include "engine/async/subscription.h"

namespace zelvo {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
}

void Subscription::cancel() {
    // Cleared before the call, so a cancel function that ends up here again does nothing.
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
}

}  // namespace zelvo
