// A tunnel-core configuration: a JSON object whose keys keep their first insertion order, which is
// also the order they are written in.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelvo {

using TunnelConfig = nlohmann::ordered_json;

// The exact text handed to the tunnel core: compact, UTF-8 (non-ASCII unescaped, "/" unescaped).
// FormatError when a text inside is not valid UTF-8.
std::string serializeTunnelConfig(const TunnelConfig& config);

}  // namespace zelvo
