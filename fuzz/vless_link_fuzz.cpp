// Share links from the backend: any bytes must give a configuration or a FormatError, never a crash,
// and a converted configuration must always serialise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/connection/tunnel/tunnel_config_validator.h"
#include "app/connection/tunnel/vless_link_converter.h"
#include "engine/core/errors.h"
#include "tests/app/connection/tunnel_test_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zelvo::VlessLinkConverter converter(zelvo::testing::testTunnelSettings());
    zelvo::TunnelConfig config;
    try {
        config = converter.convert(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const zelvo::FormatError&) {
        return 0;
    }
    zelvo::serializeTunnelConfig(config);  // any failure here is a bug: the converter only writes UTF-8
    try {
        zelvo::TunnelConfigValidator::validateForHandOver(config);
    } catch (const zelvo::FormatError&) {
    }
    return 0;
}
