// A small, believable account for the local demo: any sign-in succeeds and gives the demo session;
// the account has an active monthly plan, a balance, and four locations (route options of the server
// list) whose route configurations convert into working tunnel configurations. Calls that need a session
// answer UNAUTHENTICATED without the demo access token. Later areas add their calls here.
#pragma once

namespace zelvo::testing {

class FakeBackend;

inline constexpr const char* kDemoAccessToken = "demo-access-token";
inline constexpr const char* kDemoRefreshToken = "demo-refresh-token";
inline constexpr const char* kDemoUserId = "demo-user-1";

void installDemoBackendData(FakeBackend& backend);

}  // namespace zelvo::testing
