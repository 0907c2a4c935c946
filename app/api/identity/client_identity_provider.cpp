/*
 * Puts the identity together from build constants, the normalised channel and the stored rollout
 * hash, the one part that has to be awaited.
 */
#include "app/api/identity/client_identity_provider.h"

namespace zelvo {

ClientIdentityProvider::ClientIdentityProvider(SecureStorage storage, std::string buildChannel)
    : storage_(std::move(storage)), buildChannel_(std::move(buildChannel)) {}

QCoro::Task<ClientIdentity> ClientIdentityProvider::load() const {
    auto loading = storage_.readOrCreateHexId(kInstallRolloutHashKey);
    std::string hash = co_await std::move(loading);
    // Filled by position: the values must follow the order of the struct's fields, since two
    // swapped strings would still compile.
    ClientIdentity identity{
        kClientAppName,
        clientPlatformName(),
        normalizeDistributionChannel(buildChannel_),
        kClientVersion,
        kClientBuildNumber,
        kClientProtocolVersion,
        kXrayConfigSchemaVersion,
        std::move(hash),
        clientCapabilityNames(),
    };
    co_return identity;
}

}  // namespace zelvo
