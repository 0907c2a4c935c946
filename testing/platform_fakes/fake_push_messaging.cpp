/*
 * Answers push-messaging calls from fields a test sets and counts each request before answering,
 * so failed attempts count too. Token refreshes and opened messages travel on two separate streams
 * that the test feeds.
 */
#include "testing/platform_fakes/fake_push_messaging.h"

#include "engine/core/errors.h"

namespace zelvo::testing {

QCoro::Task<> FakePushMessaging::createCloudApp() {
    ++cloudAppsCreated;
    cloudApp = true;
    co_return;
}

QCoro::Task<PushAuthorizationStatus> FakePushMessaging::requestPermission() {
    ++permissionRequests;
    co_return permission;
}

QCoro::Task<std::optional<std::string>> FakePushMessaging::platformToken() {
    ++platformPolls;
    // The counter has already been raised, so the first poll passes 1, and a script can return
    // nothing until, say, poll 3.
    co_return platformTokenOnPoll(platformPolls);
}

QCoro::Task<std::optional<std::string>> FakePushMessaging::messagingToken() {
    ++tokenRequests;
    if (tokenFailureCode) throw PlatformError(*tokenFailureCode, "no platform token yet");
    // A copy: QCoro's co_return moves from an lvalue it is given.
    std::optional<std::string> answer = token;
    co_return answer;
}

QCoro::Task<std::optional<PushMessage>> FakePushMessaging::initialMessage() {
    // Copied so that `initial` survives the co_return and a second call gives the same message.
    std::optional<PushMessage> answer = initial;
    co_return answer;
}

Subscription FakePushMessaging::onTokenRefresh(std::function<void(const std::string&)> listener) {
    ++tokenRefreshListeners;
    return tokenRefreshes_.listen(std::move(listener));
}

Subscription FakePushMessaging::onMessageOpened(std::function<void(const PushMessage&)> listener) {
    ++openedMessageListeners;
    return openedMessages_.listen(std::move(listener));
}

}  // namespace zelvo::testing
