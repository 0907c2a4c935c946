/*
 * Computes the parts of the client's self-description that are more than constants: the capability
 * list, and a distribution channel reduced to a fixed set of names.
 */
#include "app/api/identity/client_identity.h"

#include <algorithm>
#include <array>

#include "app/api/identity/client_capabilities.h"
#include "app/api/identity/secure_storage.h"
#include "engine/core/settings.h"
#include "engine/core/text.h"

namespace zelvo {

const std::vector<std::string>& clientCapabilityNames() {
    // Built on the first call and shared by reference afterwards.
    static const std::vector<std::string> names(capability::all.begin(), capability::all.end());
    return names;
}

std::string clientPlatformName() { return "macos"; }

std::string normalizeDistributionChannel(std::string_view buildValue) {
    const std::string value = toLowerAscii(trim(buildValue));
    if (value.empty()) return "direct";
    static constexpr std::array<std::string_view, 7> known = {"app_store", "google_play", "direct", "testflight",
                                                             "internal",  "dev",         "web"};
    // " App_Store " has become "app_store" by now and is found; "beta" is not in the list and
    // gives "internal".
    return std::find(known.begin(), known.end(), value) != known.end() ? value : "internal";
}

std::string distributionChannel() { return normalizeDistributionChannel(BuildSettings::current().distributionChannel); }

}  // namespace zelvo
