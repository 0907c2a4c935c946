// Arbitrary JSON text through the configuration checks and the shape-tolerant steps: a FormatError or
// success, never a crash; and the DNS layout stays idempotent on any document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/connection/tunnel/dns_layout.h"
#include "app/connection/tunnel/proxy_endpoint.h"
#include "app/connection/tunnel/tunnel_config_validator.h"
#include "engine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    zelvo::TunnelConfig config = zelvo::TunnelConfig::parse(text, text + size, nullptr, false);
    if (config.is_discarded()) return 0;

    zelvo::TunnelConfig checked = config;
    try {
        zelvo::TunnelConfigValidator::validate(checked);
        zelvo::TunnelConfigValidator::validateForHandOver(checked);
    } catch (const zelvo::FormatError&) {
    }
    zelvo::proxyEndpointOf(config);

    zelvo::TunnelSettings settings;
    settings.protectedDnsResolvers = {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"};
    zelvo::applyDnsLayout(config, settings);
    const std::string once = zelvo::serializeTunnelConfig(config);
    zelvo::applyDnsLayout(config, settings);
    if (zelvo::serializeTunnelConfig(config) != once) std::abort();
    return 0;
}
