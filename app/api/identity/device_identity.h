// The installation as a device of the account: sent with sign-in. The id is stored (secure store),
// made on first use and never rotated; ending a session keeps it.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

#include "app/api/identity/secure_storage.h"

namespace zelvo {

inline constexpr const char* kDeviceClientIdKey = "account_device_client_id";

struct DeviceIdentity {
    std::string deviceClientId;  // 32 lower-case hexadecimal digits
    std::string deviceName;      // always "Mac"
    std::string platform;        // "macos"
};

class DeviceIdentityProvider {
public:
    explicit DeviceIdentityProvider(SecureStorage storage);

    QCoro::Task<DeviceIdentity> load() const;

private:
    SecureStorage storage_;
};

}  // namespace zelvo
