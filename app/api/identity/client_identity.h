// What the client says about itself in every authorized and public call's metadata and in the
// version-policy request. Rebuilt on every load: only the rollout hash is stored (secure store).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct ClientIdentity {
    std::string appName;
    std::string platform;
    std::string distributionChannel;
    std::string version;
    int buildNumber = 0;
    int protocolVersion = 0;
    int xrayConfigSchemaVersion = 0;
    std::string installRolloutHash;  // 32 lower-case hexadecimal digits
    std::vector<std::string> capabilities;
};

inline constexpr const char* kClientAppName = "zelvo-vpn";
inline constexpr const char* kClientVersion = "1.0.0";
inline constexpr int kClientBuildNumber = 11;
inline constexpr int kClientProtocolVersion = 1;
inline constexpr int kXrayConfigSchemaVersion = 1;
inline constexpr const char* kInstallRolloutHashKey = "client_version_rollout_hash";

// The 18 capability names, in the order they are sent.
const std::vector<std::string>& clientCapabilityNames();

// "macos": the platform this client stands for, on every machine it is built for.
std::string clientPlatformName();

// A build-time distribution channel, trimmed and lower-cased when it is one of the known channels;
// blank gives "direct", anything else "internal".
std::string normalizeDistributionChannel(std::string_view buildValue);
// The normalised channel of this build.
std::string distributionChannel();

}  // namespace zelvo
