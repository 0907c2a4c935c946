// An error raised by the operating system layer: a domain, an integer code, a localized description
// and a user-info dictionary whose values may be of any type. The VPN channel wraps it into a channel
// error (code, "domain(code): description" and these four fields as details).
#pragma once

#include <cstdint>
#include <string>

#include "engine/channels/encodable_value.h"
#include "engine/core/errors.h"

namespace zelvo::system {

class SystemError : public Error {
public:
    // The user-info key under which the system keeps the localized description.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    SystemError(std::string domain, std::int64_t code, std::string localizedDescription,
                EncodableMap userInfo = {});

    // An error of `domain` whose description is also stored under kLocalizedDescriptionKey, the way
    // the shell raises its own errors.
    static SystemError withDescription(std::string domain, std::int64_t code, std::string description);

    std::string typeName() const override { return "SystemError"; }
    // "domain(code): description"
    std::string textForm() const override;

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const std::string& localizedDescription() const { return message(); }
    const EncodableMap& userInfo() const { return userInfo_; }

private:
    std::string domain_;
    std::int64_t code_;
    EncodableMap userInfo_;
};

}  // namespace zelvo::system
