/*
 * Keeps one hook for the whole process and forwards the two rejection tests to free functions of
 * the namespace, wrapping the exception pointer in a Failure first.
 */
#include "app/api/session/policy_rejection.h"

#include "app/api/errors/error_codes.h"

namespace zelvo {
namespace {

PolicyRejectionHook& slot() {
    static PolicyRejectionHook hook;
    return hook;
}

}  // namespace

void PolicyRejection::setHook(PolicyRejectionHook hook) { slot() = std::move(hook); }
// Leaves an empty function, which throws when called, so callers test hook() first.
void PolicyRejection::clearHook() { slot() = nullptr; }
const PolicyRejectionHook& PolicyRejection::hook() { return slot(); }

std::optional<std::string> PolicyRejection::errorCodeOf(const std::exception_ptr& failure) {
    // The qualifier is needed: a bare name would find this member instead of the free function.
    return zelvo::errorCodeOf(Failure(failure));
}

bool PolicyRejection::isClientVersionRejection(const std::string& errorCode, const std::string& message) {
    return zelvo::isClientVersionRejection(errorCode, message);
}

}  // namespace zelvo
