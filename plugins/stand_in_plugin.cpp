/*
 * Answers no method: each call ends in the PlatformError.
 */
#include "plugins/stand_in_plugin.h"

#include "engine/core/errors.h"

namespace zelvo {

QCoro::Task<EncodableValue> StandInPlugin::call(std::string, EncodableValue) {
    throw PlatformError(kUnavailable, kind_ + " is not available on this machine");
    // Never reached, but co_return makes this function a coroutine.
    co_return {};
}

}  // namespace zelvo
