/*
 * Supplies the header providers for authorized and public calls. The options hold lambdas rather
 * than header values, so token and identity are looked up when buildCallMetadata runs them. The
 * token comes from the cache or else from the reader, and a version counter tells whether the
 * cache was set during that read.
 */
#include "app/api/transport/api_request_metadata.h"

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
ApiRequestMetadata::ApiRequestMetadata(ClientIdentityProvider identity, AccessTokenReader readAccessToken)
    : identity_(std::move(identity)), readAccessToken_(std::move(readAccessToken)) {
    // Tests the member because the parameter has been moved from. An empty reader would otherwise
    // throw only at the first read.
    if (!readAccessToken_) throw StateError("ApiRequestMetadata needs an access-token reader");
}

QCoro::Task<> ApiRequestMetadata::addAuthorizationHeader(GrpcMetadata& metadata, const std::string&) {
    std::optional<std::string> token = cachedAccessToken_;
    // An empty cached token counts as missing, so the next attempt reads again.
    if (!token || token->empty()) {
        const std::uint64_t version = cacheVersion_;
        auto reading = readAccessToken_();
        token = co_await std::move(reading);
        // Say the version was 4 when the read began and a sign-out sets the cache to none
        // meanwhile, making it 5. The token just read is then dropped and no authorization header
        // is added. At an unchanged 4 it is cached, without raising the version.
        if (cacheVersion_ == version)
            cachedAccessToken_ = token;
        else
            token = cachedAccessToken_;
    }
    if (token && !token->empty()) setMetadataEntry(metadata, "authorization", "Bearer " + *token);
}

QCoro::Task<> ApiRequestMetadata::addClientIdentityHeaders(GrpcMetadata& metadata, const std::string&) const {
    auto loading = identity_.load();
    const ClientIdentity identity = co_await std::move(loading);
    // Setting instead of appending lets the identity win over fixed entries of the same names.
    setMetadataEntry(metadata, "x-zelvo-app-name", identity.appName);
    setMetadataEntry(metadata, "x-zelvo-client-platform", identity.platform);
    setMetadataEntry(metadata, "x-zelvo-distribution-channel", identity.distributionChannel);
    setMetadataEntry(metadata, "x-zelvo-client-version", identity.version);
    setMetadataEntry(metadata, "x-zelvo-client-build", std::to_string(identity.buildNumber));
    setMetadataEntry(metadata, "x-zelvo-protocol-version", std::to_string(identity.protocolVersion));
    setMetadataEntry(metadata, "x-zelvo-xray-config-schema-version", std::to_string(identity.xrayConfigSchemaVersion));
    setMetadataEntry(metadata, "x-zelvo-install-rollout-hash", identity.installRolloutHash);
    setMetadataEntry(metadata, "x-zelvo-client-capabilities", join(identity.capabilities, ","));
}

std::vector<MetadataProvider> ApiRequestMetadata::metadataProviders() {
    return {
        [this](GrpcMetadata& m, const std::string& address) { return addAuthorizationHeader(m, address); },
        [this](GrpcMetadata& m, const std::string& address) { return addClientIdentityHeaders(m, address); },
    };
}

std::vector<MetadataProvider> ApiRequestMetadata::clientIdentityProviders() {
    return {[this](GrpcMetadata& m, const std::string& address) { return addClientIdentityHeaders(m, address); }};
}

ApiCallOptions ApiRequestMetadata::authorizedCallOptions(std::chrono::milliseconds timeout) {
    ApiCallOptions options;
    options.timeout = timeout;
    options.providers = metadataProviders();
    return options;
}

ApiCallOptions ApiRequestMetadata::publicCallOptions(std::chrono::milliseconds timeout) {
    ApiCallOptions options;
    options.timeout = timeout;
    // Without the token provider the reader never runs, so a failing token read cannot fail a
    // public call.
    options.providers = clientIdentityProviders();
    return options;
}

}  // namespace zelvo
