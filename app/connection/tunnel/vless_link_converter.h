// Turns a VLESS share link (the backend's answer for a location) into a full tunnel configuration:
// the default configuration with the link's server as the "proxy" outbound, and the DNS layout.
//
// Links carry credentials: never log one, nor a part of one.
#pragma once

#include <string_view>

#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/tunnel/tunnel_settings.h"

namespace zelvo {

class VlessLinkConverter {
public:
    explicit VlessLinkConverter(TunnelSettings settings) : settings_(std::move(settings)) {}

    // FormatError: "Unsupported link scheme: <scheme>", "VLESS link does not contain user id",
    // "VLESS link does not contain server host", "VLESS link has an invalid port" or
    // "VLESS link is not valid UTF-8". The messages never quote the link.
    TunnelConfig convert(std::string_view link) const;

private:
    TunnelSettings settings_;
};

}  // namespace zelvo
