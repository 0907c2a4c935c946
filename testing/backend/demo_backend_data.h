// A small, believable account for the local demo. Every sign-in gives the demo session (after the
// device-limit step for kDemoDeviceLimitEmail) once its proof holds: an e-mail code that the backend
// "sent" (it hands the code to `onEmailCode`, which prints it, since no mail leaves the machine), the
// demo login and password (or a new login with a password of at least 8 characters, kept for the run),
// or any recovery phrase of twelve words. The account has an active monthly plan, a
// balance, and four locations (route options of the server list) whose route configurations convert
// into working tunnel configurations. Calls that need a session
// answer UNAUTHENTICATED without the demo access token; debug reports and bug reports are accepted
// and kept for the run (fake_diagnostics.h), and with a report folder each is also written to a file
// of its own there, its path printed on standard output. Later areas add their calls here.
//
// The security screen's changes hold for the run and show in the profile: a login with a password of
// at least 8 characters (which then signs in too), an e-mail linked with a code handed to
// `onEmailCode` like the sign-in codes (kDemoDeviceLimitEmail belongs to another account), and the
// demo Telegram account linked with a challenge that confirmed itself.
//
// The account's devices and extra seats are demo_devices.h's; purchases made through the demo App
// Store are confirmed as demo_store_confirmations.h describes. Auto-renewal and the traffic auto top-up
// hold the profile's changes for the run (demo_account_switches.h).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "testing/backend/demo_billing.h"

namespace zelvo::testing {

class FakeBackend;

inline constexpr const char* kDemoAccessToken = "demo-access-token";
inline constexpr const char* kDemoRefreshToken = "demo-refresh-token";
inline constexpr const char* kDemoUserId = "demo-user-1";
// Signing in with this e-mail meets the device limit first; removing either listed device goes on.
inline constexpr const char* kDemoDeviceLimitEmail = "full@zelvo.test";
inline constexpr const char* kDemoDeviceLimitTicket = "demo-device-limit-ticket";

inline constexpr const char* kDemoLogin = "demo";
inline constexpr const char* kDemoPassword = "zelvo-demo";

// Where the e-mail codes of RequestEmailCode go: the address and the code.
using DemoEmailCodeSink = std::function<void(const std::string& email, const std::string& code)>;
// Prints "e-mail code for <address>: <code>" on standard output.
void printDemoEmailCode(const std::string& email, const std::string& code);

// `telegramConfirmAfter`: how long a Telegram challenge waits before it confirms itself;
// `checkoutLink`: the page the deposits' payment links lead to; `reportFolder`: where received reports
// are written (none when empty).
void installDemoBackendData(FakeBackend& backend, DemoEmailCodeSink onEmailCode = printDemoEmailCode,
                            std::chrono::milliseconds telegramConfirmAfter = std::chrono::seconds(4),
                            std::string checkoutLink = kDemoCheckoutLink, std::string reportFolder = {});

}  // namespace zelvo::testing
