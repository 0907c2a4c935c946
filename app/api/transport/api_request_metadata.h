// The metadata providers of backend calls and the call shapes built from them:
//   authorized: `authorization: Bearer <token>` (when there is a token) and the nine identity headers;
//   public:     the nine identity headers only (sign-in and the calls before a session exists);
//   plain:      ApiCallOptions::plain, no providers.
// The token is read when an attempt starts, not when its options are built. Header values are
// never logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/api/transport/api_call_options.h"
#include "app/api/identity/client_identity_provider.h"

namespace zelvo {

class ApiRequestMetadata {
public:
    // Reads the stored access token (none when signed out); used while nothing is cached.
    using AccessTokenReader = std::function<QCoro::Task<std::optional<std::string>>()>;

    ApiRequestMetadata(ClientIdentityProvider identity, AccessTokenReader readAccessToken);

    // The providers. The options and lists below refer to this object: it must outlive their calls.
    QCoro::Task<> addAuthorizationHeader(GrpcMetadata& metadata, const std::string& serviceAddress);
    QCoro::Task<> addClientIdentityHeaders(GrpcMetadata& metadata, const std::string& serviceAddress) const;

    std::vector<MetadataProvider> metadataProviders();
    std::vector<MetadataProvider> clientIdentityProviders();
    // New options for every attempt.
    ApiCallOptions authorizedCallOptions(std::chrono::milliseconds timeout);
    ApiCallOptions publicCallOptions(std::chrono::milliseconds timeout);

    // The cached access token (none: read the store on the next authorized attempt). Setting it (a
    // sign-in stored, a sign-out cleared) outdates every read of the store still under way: such a
    // read neither caches its value nor sends it, the attempt takes the cached token instead.
    const std::optional<std::string>& cachedAccessToken() const { return cachedAccessToken_; }
    void setCachedAccessToken(std::optional<std::string> token) {
        cachedAccessToken_ = std::move(token);
        ++cacheVersion_;
    }

private:
    ClientIdentityProvider identity_;
    AccessTokenReader readAccessToken_;
    std::optional<std::string> cachedAccessToken_;
    std::uint64_t cacheVersion_ = 0;
};

}  // namespace zelvo
