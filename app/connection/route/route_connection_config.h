// The tunnel configuration for one location: the backend's route configuration call (XrayManager,
// authorized, 10 s, a connection of its own shut down on every path), its usability test and the
// conversion of the returned share link into the full tunnel configuration.
//
// Log lines carry the country code, the mode, the API host, port and time-out and the answer's flags:
// never the link, the configuration or a credential.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/api/facades/xray_connection_service.h"
#include "app/api/schema/xray.pb.h"
#include "app/api/session/api_client.h"
#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/tunnel/vless_link_converter.h"
#include "engine/core/singleton.h"

namespace zelvo {

// What the request asks for, as the home screen collects it from a location.
struct RouteConfigQuery {
    std::string city;
    std::string countryCode;
    std::string displayName;
    std::string locale;  // the UI locale's tag: "ru", "en-GB"
    std::string mode;    // the location's mode text
    std::vector<std::string> preferredReliabilityTags;
};

// A usable answer: the full configuration and, when the answer gives one, the time its credentials
// stop being valid.
struct RouteConnectionConfig {
    TunnelConfig config;
    std::optional<std::chrono::system_clock::time_point> expiresAt;
};

// country trimmed and upper-cased, city, display name and locale trimmed, the parsed mode, the tags
// in order, the client name; no expiry asked for.
GenerateRouteConnectionConfigRequest buildGenerateRouteConnectionConfigRequest(std::string_view city,
                                                                               std::string_view clientName,
                                                                               std::string_view countryCode,
                                                                               std::string_view displayName,
                                                                               std::string_view locale,
                                                                               std::string_view mode,
                                                                               const std::vector<std::string>& tags);

// success, a non-blank link, and neither quota flag (the quota's or the display's) set.
bool isUsableRouteConfigAnswer(const GenerateRouteConnectionConfigResponse& answer);

class RouteConnectionConfigService : public Singleton<RouteConnectionConfigService> {
public:
    static std::unique_ptr<RouteConnectionConfigService> createDefault(AppContext& context);

    RouteConnectionConfigService(ApiClient& client, TunnelSettings tunnel);

    // Fails with RouteConfigException (an unusable answer, its text in the current language), the
    // call's own failure (gRPC, time-out, failed re-authentication) or the converter's FormatError.
    // Every failure is logged and passed on unchanged.
    QCoro::Task<RouteConnectionConfig> generateRouteConnectionConfig(RouteConfigQuery query);

private:
    ApiClient& client_;
    XrayConnectionService facade_;
    VlessLinkConverter converter_;
};

}  // namespace zelvo
