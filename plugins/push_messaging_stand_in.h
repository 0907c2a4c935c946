// Push messaging on a machine without the cloud project's messaging service: the cloud app exists,
// permission is always denied, and no token or notification ever arrives.
#pragma once

#include "engine/platform/push_messaging.h"

namespace zelvo {

class PushMessagingStandIn : public PushMessaging {
public:
    bool hasCloudApp() const override { return true; }
    QCoro::Task<> createCloudApp() override;
    QCoro::Task<PushAuthorizationStatus> requestPermission() override;
    QCoro::Task<std::optional<std::string>> platformToken() override;
    QCoro::Task<std::optional<std::string>> messagingToken() override;
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;
    Subscription onTokenRefresh(std::function<void(const std::string&)>) override { return {}; }
    Subscription onMessageOpened(std::function<void(const PushMessage&)>) override { return {}; }
};

}  // namespace zelvo
