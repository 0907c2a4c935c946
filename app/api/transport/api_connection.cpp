#include "app/api/transport/api_connection.h"

#include "engine/core/settings.h"

namespace zelvo {

GrpcEndpoint apiEndpoint(const RuntimeSettings& settings) {
    const std::string host = settings.apiHost();
    return GrpcEndpoint{host, settings.apiPort(), host, settings.apiTrustRootsPem()};
}

}  // namespace zelvo
