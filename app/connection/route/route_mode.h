// The route mode a location's mode text stands for; never UNSPECIFIED.
//   "zelvo_5g", "XRAY_ROUTE_MODE_ZELVO_5G" -> ZELVO_5G;  " game ", "Gaming" -> GAMING;  else STANDARD
#pragma once

#include <string_view>

#include "app/api/schema/xray.pb.h"

namespace zelvo {

XrayRouteMode parseRouteMode(std::string_view text);

}  // namespace zelvo
