/*
 * Compares the trimmed, upper-cased text with fixed names, so names added here must be in
 * capitals; empty text gives STANDARD.
 */
#include "app/connection/route/route_mode.h"

#include "engine/core/text.h"

namespace zelvo {

XrayRouteMode parseRouteMode(std::string_view text) {
    const std::string mode = trimmedUpper(text);
    if (mode == "ZELVO_5G" || mode == "XRAY_ROUTE_MODE_ZELVO_5G") return XRAY_ROUTE_MODE_ZELVO_5G;
    if (mode == "GAMING" || mode == "GAME" || mode == "XRAY_ROUTE_MODE_GAMING") return XRAY_ROUTE_MODE_GAMING;
    return XRAY_ROUTE_MODE_STANDARD;
}

}  // namespace zelvo
