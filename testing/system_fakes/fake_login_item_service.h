// A login item for tests: its status is set by the test, every register/unregister is counted,
// and a failure with the system's text can be scripted.
#pragma once

#include <optional>
#include <string>

#include "macos/system/login_items/login_item_service.h"

namespace zelvo::system {

class FakeLoginItemService : public LoginItemService {
public:
    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    // When set, the next register or unregister fails with this description and changes nothing.
    std::optional<std::string> failure;
    mutable int statusReads = 0;
    int registerCalls = 0;
    int unregisterCalls = 0;

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;
};

}  // namespace zelvo::system
