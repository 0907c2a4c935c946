// Installed applications as the listing scripts and the native channel give them: the scripts' JSON,
// an icon's base64 text and a channel map in the standard codec. Any bytes give applications (each
// with an id), none, or a FormatError, never a crash; icon bytes are no longer than their text allows.
//   input: one selector byte, then the script's output, the icon text or the codec's bytes
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/routing/apps/installed_app.h"
#include "app/routing/apps/installed_app_discovery.h"
#include "engine/channels/standard_message_codec.h"
#include "engine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            try {
                for (const InstalledApp& app : InstalledAppDiscovery::parseWindowsAppJson(0, rest))
                    if (app.id.empty()) __builtin_trap();
            } catch (const FormatError&) {
            }
            break;
        case 1:
            // At most three bytes for every four characters of text.
            if (const auto icon = decodeIconBase64(EncodableValue(rest)); icon && (icon->size() + 2) / 3 * 4 > static_cast<qsizetype>(rest.size()) + 3)
                __builtin_trap();
            break;
        case 2:
            try {
                const EncodableValue value =
                    StandardMessageCodec::decode(std::span<const std::uint8_t>(data + 1, size - 1));
                if (const EncodableMap* map = value.asMap()) InstalledApp::fromJson(*map);
            } catch (const FormatError&) {
            }
            break;
    }
    return 0;
}
