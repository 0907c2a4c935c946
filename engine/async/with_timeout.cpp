#include "engine/async/with_timeout.h"

#include "engine/core/logger.h"

namespace zelvo::detail {

void logLateFailure(const std::exception_ptr& error, const std::string& message) {
    // Only the error's kind: its text could carry data the work was handling.
    Log::debug("Async", "Late failure after time-out dropped (" + describe(error).typeName +
                            (message.empty() ? std::string() : ", " + message) + ")");
}

}  // namespace zelvo::detail
