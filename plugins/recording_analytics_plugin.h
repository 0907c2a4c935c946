// The analytics plugin of this machine: a stand-in without a back end. It accepts the calls of the
// analytics facade and keeps what it was told in memory (the most recent events, the user id, whether
// collection is on); nothing leaves the process. Other methods are refused with PlatformError
// "unavailable", like every stand-in.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "engine/channels/encodable_value.h"
#include "engine/platform/platform_service.h"

namespace zelvo {

class RecordingAnalyticsPlugin : public PlatformService {
public:
    // Older events are dropped beyond this many.
    static constexpr std::size_t kKeptEvents = 256;

    struct Event {
        std::string name;
        EncodableMap parameters;
    };

    std::string kind() const override { return "Usage analytics"; }
    bool isAvailable() const override { return true; }
    QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {}) override;

    const std::deque<Event>& events() const { return events_; }
    const std::optional<std::string>& userId() const { return userId_; }
    bool collectionEnabled() const { return collectionEnabled_; }

private:
    std::deque<Event> events_;
    std::optional<std::string> userId_;
    bool collectionEnabled_ = false;
};

}  // namespace zelvo
