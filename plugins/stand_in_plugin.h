// A plugin for a service this machine lacks (analytics backend, cloud core, push messaging, Google
// sign-in, App Store purchase, Sign in with Apple, web view): it reports itself unavailable and
// refuses every call with PlatformError "unavailable". Tests that need such a service to answer use
// the scriptable fake of the testing library instead.
#pragma once

#include <string>

#include "engine/platform/platform_service.h"

namespace zelvo {

class StandInPlugin : public PlatformService {
public:
    // `kind` names the service in the refusal ("Google sign-in").
    explicit StandInPlugin(std::string kind) : kind_(std::move(kind)) {}

    std::string kind() const override { return kind_; }
    bool isAvailable() const override { return false; }
    QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {}) override;

private:
    std::string kind_;
};

}  // namespace zelvo
