/*
 * Builds the default service; nothing is taken from the context it receives.
 */
#include "app/shell/services/push_notification_service.h"

namespace zelvo {

std::unique_ptr<PushNotificationService> PushNotificationService::createDefault(AppContext&) {
    return std::make_unique<PushNotificationService>();
}

}  // namespace zelvo
