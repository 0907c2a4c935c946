// The demo's Telegram sign-in: every challenge confirms itself a few seconds after it was created, as
// if the user had sent the message to the bot, and is then exchanged once for the given session, or
// used once to link the demo Telegram account to the signed-in caller. A cancelled challenge stays
// cancelled; a wrong secret is refused.
#pragma once

#include <chrono>
#include <functional>

#include "app/api/schema/usermanager_auth.pb.h"

namespace zelvo::testing {

class FakeBackend;
struct FakeGrpcCall;

// LinkTelegramAccount, installed when `signedIn` is given: a call that carries the session (else
// UNAUTHENTICATED) with a confirmed challenge uses the challenge up and calls `onLinked`.
struct DemoTelegramLinking {
    std::function<bool(const FakeGrpcCall&)> signedIn;
    std::function<void()> onLinked;
};

inline constexpr const char* kDemoTelegramBot = "zelvo_demo_bot";
inline constexpr const char* kDemoTelegramUsername = "demo_telegram";

void installDemoTelegramChallenges(FakeBackend& backend, std::function<usermanager::AuthenticateResponse()> session,
                                   std::chrono::milliseconds confirmAfter = std::chrono::seconds(4),
                                   DemoTelegramLinking linking = {});

}  // namespace zelvo::testing
