// The cloud-services core of this machine: a stand-in that keeps the apps it was asked to initialise
// in memory, so that the services built on it (analytics) can start. It reaches no network. Other
// methods are refused with PlatformError "unavailable", like every stand-in.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/platform_service.h"

namespace zelvo {

class LocalCloudCorePlugin : public PlatformService {
public:
    std::string kind() const override { return "The cloud-services core"; }
    bool isAvailable() const override { return true; }
    // "apps" -> the names of the initialised apps; "initializeApp" {name, options} adds one (a second
    // app of the same name is refused, as the real core does).
    QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {}) override;

    const std::vector<std::string>& apps() const { return apps_; }

private:
    std::vector<std::string> apps_;
};

}  // namespace zelvo
