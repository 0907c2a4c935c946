#include "plugins/stand_in_plugin.h"

#include "engine/core/errors.h"

namespace zelvo {

QCoro::Task<EncodableValue> StandInPlugin::call(std::string method, EncodableValue arguments) {
    calls_.push_back(method);
    auto it = scripts_.find(method);
    if (it == scripts_.end()) throw PlatformError(kUnavailable, kind_ + " is not available on this machine");
    // A copy: the script may replace itself.
    Script script = it->second;
    co_return script(arguments);
}

}  // namespace zelvo
