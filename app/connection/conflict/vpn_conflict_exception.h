// The refusal to start over another VPN: its text is the analysis report shown to the user.
#pragma once

#include <exception>
#include <string>

#include "engine/core/errors.h"

namespace zelvo {

class VpnConflictException : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "VpnConflictException"; }
    std::string textForm() const override { return message(); }
};

// True for a VpnConflictException, or for an error whose lower-cased text form names another VPN.
// A word matches where a word of the text begins and may be continued ("Another VPNs", "WireGuardKit",
// "DNS via tunnel0"); "happ" alone must end there, so an error that merely "happened" is not a conflict.
bool isVpnConflictError(const std::exception_ptr& error);
bool isVpnConflictText(const std::string& textForm);

}  // namespace zelvo
