/*
 * Carries a system failure as an exception, with the description held by the base class as its
 * message.
 */
#include "macos/system/core/system_error.h"

namespace zelvo::system {

SystemError::SystemError(std::string domain, std::int64_t code, std::string localizedDescription, EncodableMap userInfo)
    : Error(std::move(localizedDescription)), domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

SystemError SystemError::withDescription(std::string domain, std::int64_t code, std::string description) {
    EncodableMap info;
    // The description is copied here and moved only in the next statement, so the order matters.
    info.set(kLocalizedDescriptionKey, description);
    return SystemError(std::move(domain), code, std::move(description), std::move(info));
}

// Domain "Net", code -3 and message "down" give "Net(-3): down".
std::string SystemError::textForm() const { return domain_ + "(" + std::to_string(code_) + "): " + message(); }

}  // namespace zelvo::system
