// Maps the answer of the server list call onto server maps (the key order of server_catalogue.h).
// Each mapping either gives a whole map or fails with a FormatError naming what was wrong; the
// texts never quote an address.
#pragma once

#include <string>
#include <string_view>

#include "app/account/snapshot/server_catalogue.h"
#include "app/api/schema/xray.pb.h"

namespace zelvo {

class ServerListMapper {
public:
    // FormatError: "Server IP is empty", "Invalid server port: <port text>", "Server location is empty".
    ServerMap fromServerInfo(const ServerInfo& server) const;
    // FormatError: "Route country is empty".
    ServerMap fromRouteOption(const RouteOptionInfo& route) const;
    // The account catalogue's country normalisation, which also reads the server enumeration's
    // names ("XRAY_SERVER_COUNTRY_GERMANY" -> "DE").
    static std::string normalizeCountry(std::string_view text);
};

// "STANDARD", "GAMING" or "ZELVO_5G" (unspecified reads as STANDARD).
std::string serverModeText(XrayServerRouteMode mode);

}  // namespace zelvo
