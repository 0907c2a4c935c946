/*
 * Gives the configuration steps access to JSON members without checking types at each call. The
 * readers treat a wrong type as no match, while objectAt and listAt repair the document as they
 * go, discarding what stood in the way.
 */
#include "app/connection/tunnel/tunnel_config_access.h"

namespace zelvo::tunnel {

// The pointer leads into `value` and is valid only while that member stays in place. A member
// holding JSON null is still found, so callers that treat null as missing test for it themselves.
const TunnelConfig* find(const TunnelConfig& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

bool hasText(const TunnelConfig& value, std::string_view key, std::string_view text) {
    const auto* field = find(value, key);
    return field && field->is_string() && field->get_ref<const std::string&>() == text;
}

bool hasTextOrListWith(const TunnelConfig& value, std::string_view key, std::string_view text) {
    const auto* field = find(value, key);
    if (!field) return false;
    if (field->is_string()) return field->get_ref<const std::string&>() == text;
    if (!field->is_array()) return false;
    for (const auto& item : *field) {
        if (item.is_string() && item.get_ref<const std::string&>() == text) return true;
    }
    return false;
}

// A parent that is not an object is replaced as well. Adding another key to the parent afterwards
// can invalidate the returned reference.
TunnelConfig& objectAt(TunnelConfig& parent, std::string_view key) {
    if (!parent.is_object()) parent = TunnelConfig::object();
    auto& field = parent[std::string(key)];
    if (!field.is_object()) field = TunnelConfig::object();
    return field;
}

TunnelConfig& listAt(TunnelConfig& parent, std::string_view key) {
    if (!parent.is_object()) parent = TunnelConfig::object();
    auto& field = parent[std::string(key)];
    if (!field.is_array()) field = TunnelConfig::array();
    return field;
}

}  // namespace zelvo::tunnel
