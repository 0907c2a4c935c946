// The capabilities of this build, by the names the backend knows them: sent with every request and in
// the version-policy request (in this order), and the keys of a policy's features_disabled.
//
//  #  capability                   checked before acting                     hidden while disabled
//  1  client_update_policy_v1      -                                         -
//  2  device_limit_v1              -                                         -
//  3  promo_code_v1                applying a promo code (profile)           the profile's promo-code card
//  4  payment_v1                   every payment from home or the profile    -
//  5  traffic_quota_v1             -                                         -
//  6  traffic_packages_v1          -                                         -
//  7  heleket_networks_v1          -                                         -
//  8  telegram_auth_challenge_v1   Telegram sign-in                          the Telegram sign-in button
//  9  apple_sso_auth_v1            Apple sign-in                             the Apple sign-in button
// 10  google_sso_auth_v1           Google sign-in                            the Google sign-in button
// 11  login_password_auth_v1       login-and-password sign-in, registration  that form in the method chooser
// 12  seed_phrase_auth_v1          recovery-phrase sign-in, registration     that form in the method chooser
// 13  email_otp_auth_v1            e-mail code sign-in, registration and     that form in the method chooser
//                                  code request
// 14  vpn_connection_v1            every connect, manual or automatic        -
// 15  route_modes_v1 .. 18 dns_leak_protection_v1: not checked, not hidden
//
// Checking before an action goes through ClientVersionPolicyService::isFeatureAllowed (which asks the
// backend); hiding reads the current state (ClientVersionPolicyState::isFeatureDisabled).
#pragma once

#include <array>
#include <string_view>

namespace zelvo::capability {

inline constexpr std::string_view clientUpdatePolicy = "client_update_policy_v1";
inline constexpr std::string_view deviceLimit = "device_limit_v1";
inline constexpr std::string_view promoCode = "promo_code_v1";
inline constexpr std::string_view payment = "payment_v1";
inline constexpr std::string_view trafficQuota = "traffic_quota_v1";
inline constexpr std::string_view trafficPackages = "traffic_packages_v1";
inline constexpr std::string_view heleketNetworks = "heleket_networks_v1";
inline constexpr std::string_view telegramAuthChallenge = "telegram_auth_challenge_v1";
inline constexpr std::string_view appleSsoAuth = "apple_sso_auth_v1";
inline constexpr std::string_view googleSsoAuth = "google_sso_auth_v1";
inline constexpr std::string_view loginPasswordAuth = "login_password_auth_v1";
inline constexpr std::string_view seedPhraseAuth = "seed_phrase_auth_v1";
inline constexpr std::string_view emailOtpAuth = "email_otp_auth_v1";
inline constexpr std::string_view vpnConnection = "vpn_connection_v1";
inline constexpr std::string_view routeModes = "route_modes_v1";
inline constexpr std::string_view gamingRoute = "gaming_route_v1";
inline constexpr std::string_view xrayConfigSchema = "xray_config_schema_v1";
inline constexpr std::string_view dnsLeakProtection = "dns_leak_protection_v1";

// All 18, in the order the table above gives.
inline constexpr std::array<std::string_view, 18> all = {
    clientUpdatePolicy, deviceLimit,      promoCode,     payment,           trafficQuota,
    trafficPackages,    heleketNetworks,  telegramAuthChallenge, appleSsoAuth, googleSsoAuth,
    loginPasswordAuth,  seedPhraseAuth,   emailOtpAuth,  vpnConnection,     routeModes,
    gamingRoute,        xrayConfigSchema, dnsLeakProtection,
};

}  // namespace zelvo::capability
