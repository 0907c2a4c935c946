// Push notifications as far as this desktop build has them: the process-wide stream of deep links
// (texts such as "zelvo://balance/topup"). Being a broadcast stream it keeps nothing for listeners
// that subscribe later.
#pragma once

#include <memory>
#include <string>

#include "engine/async/broadcast_stream.h"
#include "engine/core/singleton.h"

namespace zelvo {

class PushNotificationService : public Singleton<PushNotificationService> {
public:
    static std::unique_ptr<PushNotificationService> createDefault(AppContext& context);

    PushNotificationService() = default;

    BroadcastStream<std::string>& deepLinks() { return deepLinks_; }

private:
    BroadcastStream<std::string> deepLinks_;
};

}  // namespace zelvo
