// Loads the ClientIdentity, creating the install rollout hash on first use. Nothing is cached:
// every load reads the secure store again.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

#include "app/api/identity/client_identity.h"
#include "app/api/identity/secure_storage.h"

namespace zelvo {

class ClientIdentityProvider {
public:
    // `buildChannel` is the build-time distribution channel, normalised on load.
    ClientIdentityProvider(SecureStorage storage, std::string buildChannel);

    QCoro::Task<ClientIdentity> load() const;

private:
    SecureStorage storage_;
    std::string buildChannel_;
};

}  // namespace zelvo
