// A plugin for a service this machine lacks (analytics backend, cloud core, push messaging, Google
// sign-in, App Store purchase, Sign in with Apple, web view): it reports itself unavailable and
// refuses every call with PlatformError "unavailable", unless a test scripts the call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "engine/channels/encodable_value.h"

namespace zelvo {

class StandInPlugin {
public:
    using Script = std::function<EncodableValue(const EncodableValue& arguments)>;
    static constexpr const char* kUnavailable = "unavailable";

    // `kind` names the service in the refusal ("Google sign-in").
    explicit StandInPlugin(std::string kind) : kind_(std::move(kind)) {}

    const std::string& kind() const { return kind_; }
    bool isAvailable() const { return available_; }
    QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {});

    // For tests: the service reports itself available, and `method` answers through `script` (a
    // script may throw to fail the call).
    void setAvailable(bool on) { available_ = on; }
    void script(const std::string& method, Script script) { scripts_[method] = std::move(script); }
    const std::vector<std::string>& calls() const { return calls_; }

private:
    std::string kind_;
    bool available_ = false;
    std::map<std::string, Script> scripts_;
    std::vector<std::string> calls_;
};

}  // namespace zelvo
