/*
 * Joins the stored installation id with a fixed device name and the platform name.
 */
#include "app/api/identity/device_identity.h"

#include "app/api/identity/client_identity.h"

namespace zelvo {

DeviceIdentityProvider::DeviceIdentityProvider(SecureStorage storage) : storage_(std::move(storage)) {}

QCoro::Task<DeviceIdentity> DeviceIdentityProvider::load() const {
    auto loading = storage_.readOrCreateHexId(kDeviceClientIdKey);
    // A store failure ends the load here, so no identity comes back without an id.
    std::string id = co_await std::move(loading);
    DeviceIdentity identity{std::move(id), "Mac", clientPlatformName()};
    co_return identity;
}

}  // namespace zelvo
