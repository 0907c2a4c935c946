// The policy guard's side of a client-version rejection: the one process-wide hook that the client
// version policy service installs, and how an answer or a failure is tested for a rejection.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

// Takes (error code, message) of a rejection; awaited before the answer or failure reaches the caller.
using PolicyRejectionHook = std::function<QCoro::Task<>(std::string errorCode, std::string message)>;

class PolicyRejection {
public:
    // At most one hook; a later one replaces the earlier. Its owner clears it before it dies.
    static void setHook(PolicyRejectionHook hook);
    static void clearHook();
    static const PolicyRejectionHook& hook();

    // The code a failure carries for the guard, or none.
    static std::optional<std::string> errorCodeOf(const std::exception_ptr& failure);
    // True when the code or the message names a client-version policy rejection.
    static bool isClientVersionRejection(const std::string& errorCode, const std::string& message);
};

}  // namespace zelvo
