// A platform service reached by method name: usage analytics, the cloud-services core, push
// messaging, Google sign-in, Sign in with Apple, App Store purchase and the web view. On this machine
// each is a stand-in that reports itself unavailable and refuses every call with PlatformError
// "unavailable"; tests put scriptable fakes in their place.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

#include "engine/channels/encodable_value.h"

namespace zelvo {

class PlatformService {
public:
    static constexpr const char* kUnavailable = "unavailable";

    virtual ~PlatformService() = default;
    // What the service is, as refusals name it ("Google sign-in").
    virtual std::string kind() const = 0;
    virtual bool isAvailable() const = 0;
    // The answer of `method`; PlatformError when the service refuses or fails.
    virtual QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {}) = 0;
};

}  // namespace zelvo
