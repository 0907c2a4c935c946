/*
 * Picks the log text of an error, so that a start failure is logged without the user's text.
 */
#include "app/connection/engine/vpn_start_errors.h"

namespace zelvo {

std::string vpnFailureLogText(const std::exception_ptr& error) {
    if (const auto* start = errorAs<VpnStartFailure>(error)) return describe(error).typeName + ": " + start->logText();
    return describe(error).textForm;
}

}  // namespace zelvo
