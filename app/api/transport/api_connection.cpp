/*
 * Defines the API's settings with their defaults and reads them back as an endpoint. The names in
 * both functions must stay the same.
 */
#include "app/api/transport/api_connection.h"

namespace zelvo {

const SettingDefinitions& apiSettingDefinitions() {
    // Static because callers receive a reference to it.
    static const SettingDefinitions definitions = {
        {"api_host", "api.zelvo.app"},
        {"api_port", "443", SettingKind::port},
        {"api_trust_roots_file", "", SettingKind::filePath},
    };
    return definitions;
}

GrpcEndpoint apiEndpoint(const RuntimeSettings& settings) {
    const std::string host = settings.value("api_host");
    return GrpcEndpoint{host, settings.intValue("api_port"), host, settings.fileTextOf("api_trust_roots_file")};
}

}  // namespace zelvo
