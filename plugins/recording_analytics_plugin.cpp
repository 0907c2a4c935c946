/*
 * Compares the method name with three known ones in turn; each match changes one member and
 * answers an empty value. A name that matches none ends in the PlatformError at the bottom.
 */
#include "plugins/recording_analytics_plugin.h"

#include "engine/core/errors.h"

namespace zelvo {

QCoro::Task<EncodableValue> RecordingAnalyticsPlugin::call(std::string method, EncodableValue arguments) {
    if (method == "logEvent") {
        const std::string* name = arguments.get("name") ? arguments.get("name")->asString() : nullptr;
        if (!name || name->empty()) throw PlatformError("bad_args", "logEvent needs a name");
        Event event{*name, {}};
        if (const EncodableValue* parameters = arguments.get("parameters"); parameters && parameters->asMap())
            event.parameters = *parameters->asMap();
        events_.push_back(std::move(event));
        // One push is followed by at most one pop, so the 257th event drops the first.
        if (events_.size() > kKeptEvents) events_.pop_front();
        co_return EncodableValue();
    }
    if (method == "setUserId") {
        const EncodableValue* id = arguments.get("userId");
        // Reset before the test, so a missing or non-string userId clears the stored one.
        userId_.reset();
        if (id && id->asString()) userId_ = *id->asString();
        co_return EncodableValue();
    }
    if (method == "setAnalyticsCollectionEnabled") {
        const EncodableValue* enabled = arguments.get("enabled");
        // Missing or not a bool counts as off.
        collectionEnabled_ = enabled && enabled->asBool().value_or(false);
        co_return EncodableValue();
    }
    throw PlatformError(kUnavailable, kind() + " has no method " + method + " on this machine");
}

}  // namespace zelvo
