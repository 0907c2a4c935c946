// The built-in quick services and the regions offered for direct routing, with their texts.
//
// Texts come in four languages; the language code picks them: "zh..." Chinese, "ru..." Russian,
// "en..." English, anything else Arabic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct BypassService {
    std::string id;                    // lower-case, stored in bypass_service_ids
    std::vector<std::string> domains;  // plain host names (each covers its subdomains)
    std::vector<std::string> cidrs;    // IPv4 blocks; may be empty
};

// telegram, instagram, ai, banking, yandex: the order of the tiles and of the derived rules.
const std::vector<BypassService>& builtInBypassServices();
// nullptr for an id outside the catalogue (exact match: callers trim and lower-case first).
const BypassService* findBypassService(std::string_view id);

std::string bypassServiceLabel(std::string_view id, std::string_view languageCode);
std::string bypassServiceDescription(std::string_view id, std::string_view languageCode);
// 0xAARRGGBB
std::uint32_t bypassServiceColor(std::string_view id);

struct BypassServiceIcon {
    std::string name;   // icon name in the bundled icon set
    bool mirrorsInRtl;  // flipped in right-to-left layouts
    bool operator==(const BypassServiceIcon&) const = default;
};
BypassServiceIcon bypassServiceIcon(std::string_view id);

// "ru", "ir", "cn"
const std::vector<std::string>& bypassRegionCodes();
// Unknown codes are shown upper-cased.
std::string bypassRegionLabel(std::string_view code, std::string_view languageCode);

}  // namespace zelvo
