// The demo's Telegram sign-in: every challenge confirms itself a few seconds after it was created, as
// if the user had sent the message to the bot, and is then exchanged once for the given session. A
// cancelled challenge stays cancelled; a wrong secret is refused.
#pragma once

#include <chrono>
#include <functional>

#include "app/api/schema/usermanager_auth.pb.h"

namespace zelvo::testing {

class FakeBackend;

inline constexpr const char* kDemoTelegramBot = "zelvo_demo_bot";
inline constexpr const char* kDemoTelegramUsername = "demo_telegram";

void installDemoTelegramChallenges(FakeBackend& backend, std::function<usermanager::AuthenticateResponse()> session,
                                   std::chrono::milliseconds confirmAfter = std::chrono::seconds(4));

}  // namespace zelvo::testing
