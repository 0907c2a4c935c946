/*
 * Keeps a login item's status in memory: registering enables it, unregistering clears it, and a
 * scripted failure interrupts either one.
 */
#include "testing/system_fakes/fake_login_item_service.h"

#include <utility>

#include "engine/core/errors.h"

namespace zelvo::system {

LoginItemStatus FakeLoginItemService::status() const {
    ++statusReads;
    return currentStatus;
}

void FakeLoginItemService::registerItem() {
    ++registerCalls;
    // The exchange empties `failure` as it throws, so a retry succeeds; the status line below is
    // not reached.
    if (failure) throw PlatformError("login_item", *std::exchange(failure, std::nullopt));
    currentStatus = LoginItemStatus::enabled;
}

void FakeLoginItemService::unregisterItem() {
    ++unregisterCalls;
    if (failure) throw PlatformError("login_item", *std::exchange(failure, std::nullopt));
    currentStatus = LoginItemStatus::notRegistered;
}

}  // namespace zelvo::system
