#include "app/api/session/policy_rejection.h"

#include <array>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// In the order a message is searched.
constexpr std::array<const char*, 3> kPolicyCodes = {"client_version_blocked", "client_capability_disabled",
                                                     "client_update_required"};

PolicyRejectionHook& slot() {
    static PolicyRejectionHook hook;
    return hook;
}

std::optional<std::string> policyCodeInMessage(const std::string& message) {
    const std::string lower = toLowerAscii(message);
    for (const char* code : kPolicyCodes)
        if (lower.find(code) != std::string::npos) return std::string(code);
    return std::nullopt;
}

}  // namespace

void PolicyRejection::setHook(PolicyRejectionHook hook) { slot() = std::move(hook); }
void PolicyRejection::clearHook() { slot() = nullptr; }
const PolicyRejectionHook& PolicyRejection::hook() { return slot(); }

std::optional<std::string> PolicyRejection::errorCodeOf(const std::exception_ptr& failure) {
    if (const auto* grpc = errorAs<GrpcError>(failure)) return policyCodeInMessage(grpc->message());
    return policyCodeInMessage(describe(failure).textForm);
}

bool PolicyRejection::isClientVersionRejection(const std::string& errorCode, const std::string& message) {
    const std::string code = trimmed(errorCode);
    for (const char* policyCode : kPolicyCodes)
        if (code == policyCode) return true;
    return policyCodeInMessage(message).has_value();
}

}  // namespace zelvo
