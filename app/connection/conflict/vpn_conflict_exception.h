// The refusal to start over another VPN: its text is the analysis report shown to the user.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "engine/core/errors.h"

namespace zelvo {

class VpnConflictException : public Error {
public:
    using Error::Error;
    // `conflicts`: the report's lines, so a screen can show the report in the user's language.
    VpnConflictException(std::string message, std::vector<std::string> conflicts)
        : Error(std::move(message)), conflicts_(std::move(conflicts)) {}
    std::string typeName() const override { return "VpnConflictException"; }
    std::string textForm() const override { return message(); }
    const std::vector<std::string>& conflicts() const { return conflicts_; }

private:
    std::vector<std::string> conflicts_;
};

// True for a VpnConflictException, or for an error whose lower-cased text form names another VPN.
// A word matches where a word of the text begins and may be continued ("Another VPNs", "WireGuardKit",
// "DNS via tunnel0"); "happ" alone must end there, so an error that merely "happened" is not a conflict.
bool isVpnConflictError(const std::exception_ptr& error);
bool isVpnConflictText(const std::string& textForm);

}  // namespace zelvo
