// A small, believable account for the local demo: any sign-in succeeds and gives the demo session
// (after the device-limit step for kDemoDeviceLimitEmail); the account has an active monthly plan, a
// balance, and four locations (route options of the server list) whose route configurations convert
// into working tunnel configurations. Calls that need a session
// answer UNAUTHENTICATED without the demo access token. Later areas add their calls here.
#pragma once

namespace zelvo::testing {

class FakeBackend;

inline constexpr const char* kDemoAccessToken = "demo-access-token";
inline constexpr const char* kDemoRefreshToken = "demo-refresh-token";
inline constexpr const char* kDemoUserId = "demo-user-1";
// Signing in with this e-mail meets the device limit first; removing either listed device goes on.
inline constexpr const char* kDemoDeviceLimitEmail = "full@zelvo.test";
inline constexpr const char* kDemoDeviceLimitTicket = "demo-device-limit-ticket";

void installDemoBackendData(FakeBackend& backend);

}  // namespace zelvo::testing
