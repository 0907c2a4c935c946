// The main application's login item, shaped like the system's service for it: a status, register
// and unregister. Each throws PlatformError whose message is the system's own description of the
// failure (the status, when the registration cannot be read).
#pragma once

namespace zelvo::system {

// The system's raw values.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

}  // namespace zelvo::system
