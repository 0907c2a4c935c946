// A push-messaging service a test scripts: whether permission is granted, on which poll the platform
// token appears, the messaging token (or the failure code it gives), and the tokens and opened
// notifications it delivers. Records how often each was asked.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/async/broadcast_stream.h"
#include "engine/platform/push_messaging.h"

namespace zelvo::testing {

class FakePushMessaging : public PushMessaging {
public:
    bool hasCloudApp() const override { return cloudApp; }
    QCoro::Task<> createCloudApp() override;
    QCoro::Task<PushAuthorizationStatus> requestPermission() override;
    QCoro::Task<std::optional<std::string>> platformToken() override;
    QCoro::Task<std::optional<std::string>> messagingToken() override;
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;
    Subscription onTokenRefresh(std::function<void(const std::string&)> listener) override;
    Subscription onMessageOpened(std::function<void(const PushMessage&)> listener) override;

    // Delivered queued, like the real service's streams.
    void refreshToken(const std::string& token) { tokenRefreshes_.add(token); }
    void openMessage(const PushMessage& message) { openedMessages_.add(message); }

    bool cloudApp = true;
    PushAuthorizationStatus permission = PushAuthorizationStatus::authorized;
    // The platform token answered on poll `n` (counted from 1 over the fake's life).
    std::function<std::optional<std::string>(int n)> platformTokenOnPoll = [](int) {
        return std::optional<std::string>("apns-token");
    };
    std::optional<std::string> token = "messaging-token";
    // When set, messagingToken() fails with PlatformError of this code.
    std::optional<std::string> tokenFailureCode;
    std::optional<PushMessage> initial;

    int cloudAppsCreated = 0;
    int permissionRequests = 0;
    int platformPolls = 0;
    int tokenRequests = 0;
    int tokenRefreshListeners = 0;
    int openedMessageListeners = 0;

private:
    BroadcastStream<std::string> tokenRefreshes_;
    BroadcastStream<PushMessage> openedMessages_;
};

}  // namespace zelvo::testing
