/*
 * Each coroutine here finishes without awaiting anything and gives a fixed answer, so no call
 * order matters.
 */
#include "plugins/push_messaging_stand_in.h"

namespace zelvo {

QCoro::Task<> PushMessagingStandIn::createCloudApp() { co_return; }

QCoro::Task<PushAuthorizationStatus> PushMessagingStandIn::requestPermission() {
    co_return PushAuthorizationStatus::denied;
}

// No token is an empty optional, which callers can tell from an empty string.
QCoro::Task<std::optional<std::string>> PushMessagingStandIn::platformToken() { co_return std::nullopt; }

QCoro::Task<std::optional<std::string>> PushMessagingStandIn::messagingToken() { co_return std::nullopt; }

QCoro::Task<std::optional<PushMessage>> PushMessagingStandIn::initialMessage() { co_return std::nullopt; }

}  // namespace zelvo
