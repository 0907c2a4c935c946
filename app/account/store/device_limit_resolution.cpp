/*
 * Decides whether two held refusals are equal, testing strings, status and flag first so that &&
 * stops at a mismatch before the costlier field-by-field comparison of protobuf state.
 */
#include "app/account/store/device_limit_resolution.h"

#include <google/protobuf/util/message_differencer.h>

namespace zelvo {

bool DeviceLimitResolution::operator==(const DeviceLimitResolution& other) const {
    return deviceLimitTicket == other.deviceLimitTicket && authMethod == other.authMethod &&
           identity == other.identity && statusToRestore == other.statusToRestore &&
           reauthentication == other.reauthentication &&
           google::protobuf::util::MessageDifferencer::Equals(deviceLimitState, other.deviceLimitState);
}

}  // namespace zelvo
