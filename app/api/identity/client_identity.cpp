#include "app/api/identity/client_identity.h"

#include <algorithm>
#include <array>

#include "app/api/identity/secure_storage.h"
#include "engine/core/settings.h"
#include "engine/core/text.h"

namespace zelvo {

const std::vector<std::string>& clientCapabilityNames() {
    static const std::vector<std::string> names = {
        "client_update_policy_v1", "device_limit_v1",       "promo_code_v1",
        "payment_v1",              "traffic_quota_v1",      "traffic_packages_v1",
        "heleket_networks_v1",     "telegram_auth_challenge_v1", "apple_sso_auth_v1",
        "google_sso_auth_v1",      "login_password_auth_v1", "seed_phrase_auth_v1",
        "email_otp_auth_v1",       "vpn_connection_v1",     "route_modes_v1",
        "gaming_route_v1",         "xray_config_schema_v1", "dns_leak_protection_v1",
    };
    return names;
}

std::string clientPlatformName() { return "macos"; }

std::string normalizeDistributionChannel(std::string_view buildValue) {
    const std::string value = toLowerAscii(trim(buildValue));
    if (value.empty()) return "direct";
    static constexpr std::array<std::string_view, 7> known = {"app_store", "google_play", "direct", "testflight",
                                                             "internal",  "dev",         "web"};
    return std::find(known.begin(), known.end(), value) != known.end() ? value : "internal";
}

std::string distributionChannel() { return normalizeDistributionChannel(BuildSettings::current().distributionChannel); }

}  // namespace zelvo
