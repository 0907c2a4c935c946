// The push-messaging service of the cloud project: notification permission, the platform's push
// token, this installation's messaging token, and the notifications the user opened. On this machine
// it is a stand-in that is never granted permission; tests script a fake.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "engine/async/subscription.h"

namespace zelvo {

enum class PushAuthorizationStatus { notDetermined, denied, authorized, provisional };

// A notification as the messaging service hands it over: its data entries.
struct PushMessage {
    std::map<std::string, std::string> data;
};

class PushMessaging {
public:
    virtual ~PushMessaging() = default;

    // The process's default cloud app exists.
    virtual bool hasCloudApp() const = 0;
    // Creates the default cloud app with the built-in options.
    virtual QCoro::Task<> createCloudApp() = 0;
    // Asks for alerts, badges and sounds.
    virtual QCoro::Task<PushAuthorizationStatus> requestPermission() = 0;
    // The platform's own push token, or none while the system has not issued one.
    virtual QCoro::Task<std::optional<std::string>> platformToken() = 0;
    // The messaging token of this installation. PlatformError "apns-token-not-set" while the platform
    // token is missing.
    virtual QCoro::Task<std::optional<std::string>> messagingToken() = 0;
    // The notification that launched the application, if any.
    virtual QCoro::Task<std::optional<PushMessage>> initialMessage() = 0;
    // New messaging tokens, and notifications the user opens, until the subscription ends.
    virtual Subscription onTokenRefresh(std::function<void(const std::string& token)> listener) = 0;
    virtual Subscription onMessageOpened(std::function<void(const PushMessage& message)> listener) = 0;
};

}  // namespace zelvo
