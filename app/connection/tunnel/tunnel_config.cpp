#include "app/connection/tunnel/tunnel_config.h"

#include "engine/core/errors.h"

namespace zelvo {

std::string serializeTunnelConfig(const TunnelConfig& config) {
    try {
        return config.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::type_error&) {
        // Only texts that came from outside can be malformed; the message must not echo them.
        throw FormatError("Xray config contains text that is not valid UTF-8");
    }
}

}  // namespace zelvo
