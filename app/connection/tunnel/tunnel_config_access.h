// Small shape-tolerant readers shared by the configuration steps. A section of an unexpected type
// reads as absent; nothing here throws.
#pragma once

#include <string_view>

#include "app/connection/tunnel/tunnel_config.h"

namespace zelvo::tunnel {

// `value[key]` when `value` is an object holding `key`, else nullptr.
const TunnelConfig* find(const TunnelConfig& value, std::string_view key);
// True when `value` is an object whose `key` is the text `text`.
bool hasText(const TunnelConfig& value, std::string_view key, std::string_view text);
// True when `value[key]` is the text `text` or a list holding it.
bool hasTextOrListWith(const TunnelConfig& value, std::string_view key, std::string_view text);
// `parent[key]` as an object: created (at the end) when missing, replaced when of another type.
TunnelConfig& objectAt(TunnelConfig& parent, std::string_view key);
// `parent[key]` as a list: created when missing, replaced when of another type.
TunnelConfig& listAt(TunnelConfig& parent, std::string_view key);

}  // namespace zelvo::tunnel
