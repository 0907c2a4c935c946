// A sign-in refused at the device limit, kept until a sign-in succeeds, a later refusal replaces it
// or the account data is reset.
#pragma once

#include <string>

#include "app/account/auth_gate_status.h"
#include "app/api/schema/usermanager_account.pb.h"

namespace zelvo {

struct DeviceLimitResolution {
    std::string deviceLimitTicket;  // as received
    usermanager::DeviceLimitState deviceLimitState;
    std::string authMethod;
    std::string identity;
    // `unauthenticated` for a sign-in; the status before the attempt for a re-authentication.
    AuthGateStatus statusToRestore = AuthGateStatus::unauthenticated;
    bool reauthentication = false;

    // Compares the device-limit state by content.
    bool operator==(const DeviceLimitResolution& other) const;
};

}  // namespace zelvo
