/*
 * Checks a configuration in a fixed order and throws FormatError at the first breach. Serializing
 * comes first, which gives the size and also rejects invalid UTF-8. The inbound check must run
 * before the api check, because it proves that the inbounds list exists and fills in empty listen
 * addresses. For the hand-over the document is serialized a second time, so the text returned
 * includes those additions.
 */
#include "app/connection/tunnel/tunnel_config_validator.h"

#include "app/connection/tunnel/tunnel_config_access.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace {

using J = TunnelConfig;

bool isLoopback(std::string_view listen) {
    const std::string address = toLowerAscii(trim(listen));
    return address == "127.0.0.1" || address == "localhost" || address == "::1" || address == "[::1]";
}

// The listen address as text: "" when missing or null; other non-texts in their JSON form, which is
// never a loopback address.
std::string listenText(const J& inbound) {
    const auto* listen = tunnel::find(inbound, "listen");
    if (!listen || listen->is_null()) return {};
    if (listen->is_string()) return std::string(trim(listen->get_ref<const std::string&>()));
    return serializeTunnelConfig(*listen);
}

std::string textOf(const J& value, std::string_view key) {
    const auto* field = tunnel::find(value, key);
    return field && field->is_string() ? field->get<std::string>() : std::string();
}

void checkSize(std::size_t bytes) {
    // The limit itself is allowed: 1048576 bytes pass and 1048577 throw.
    if (bytes > TunnelConfigValidator::maxBytes)
        throw FormatError("Xray config is too large: " + std::to_string(bytes) + " bytes (max " +
                          std::to_string(TunnelConfigValidator::maxBytes) + ")");
}

// A missing section or one of another type passes here. The later checks reject that for inbounds
// and outbounds, while routing rules may be absent altogether.
void checkCounts(const J& config) {
    const auto* inbounds = tunnel::find(config, "inbounds");
    if (inbounds && inbounds->is_array() && inbounds->size() > TunnelConfigValidator::maxInbounds)
        throw FormatError("Xray config has too many inbounds: " + std::to_string(inbounds->size()));
    const auto* outbounds = tunnel::find(config, "outbounds");
    if (outbounds && outbounds->is_array() && outbounds->size() > TunnelConfigValidator::maxOutbounds)
        throw FormatError("Xray config has too many outbounds: " + std::to_string(outbounds->size()));
    const auto* routing = tunnel::find(config, "routing");
    const auto* rules = routing ? tunnel::find(*routing, "rules") : nullptr;
    if (rules && rules->is_array() && rules->size() > TunnelConfigValidator::maxRoutingRules)
        throw FormatError("Xray config has too many routing rules: " + std::to_string(rules->size()));
}

void checkInbounds(J& config) {
    auto it = config.is_object() ? config.find("inbounds") : config.end();
    if (!config.is_object() || it == config.end() || !it->is_array())
        throw FormatError("Xray config must contain inbounds list");
    for (auto& inbound : *it) {
        if (!inbound.is_object()) throw FormatError("Xray inbound must be an object");
        // A tun inbound is exempt from the listen rule and is left untouched.
        if (tunnel::hasText(inbound, "protocol", "tun")) continue;
        const std::string listen = listenText(inbound);
        // listenText() trims, so a listen of blanks only is also overwritten with the loopback
        // address.
        if (listen.empty()) {
            inbound["listen"] = "127.0.0.1";
            continue;
        }
        if (!isLoopback(listen)) {
            const auto* tag = tunnel::find(inbound, "tag");
            // The error names the inbound by its tag or, when that is no text, by its protocol.
            const std::string name = tag && tag->is_string() ? tag->get<std::string>() : textOf(inbound, "protocol");
            throw FormatError("Inbound \"" + name + "\" listens on non-loopback address \"" + listen + "\"");
        }
    }
}

void checkApi(const J& config) {
    const auto* api = tunnel::find(config, "api");
    if (!api || api->is_null()) return;
    if (!api->is_object()) throw FormatError("Xray api section must be an object");
    const std::string tag = textOf(*api, "tag");
    if (tag.empty()) throw FormatError("Xray api section must define a tag");
    // The dereference relies on checkInbounds() having run. By then the other inbounds are known
    // to be loopback, so this loop can fail only for a tun inbound carrying the api tag, including
    // one with no listen at all. An api tag that matches no inbound passes.
    for (const auto& inbound : *tunnel::find(config, "inbounds")) {
        if (!tunnel::hasText(inbound, "tag", tag)) continue;
        if (!isLoopback(listenText(inbound)))
            throw FormatError("Xray api inbound \"" + tag + "\" must be loopback-only");
    }
}

bool isUsablePort(const J& port) {
    std::int64_t value = 0;
    // Unsigned numbers also count as integers in nlohmann::json, so they are handled first;
    // cutting off above 65535 keeps the cast in range. A port of 443 passes, while 0, -1 and 65536
    // fail, and so does 443.0, being a float.
    if (port.is_number_unsigned()) {
        const auto unsignedValue = port.get<std::uint64_t>();
        if (unsignedValue > 65535) return false;
        value = static_cast<std::int64_t>(unsignedValue);
    } else if (port.is_number_integer()) {
        value = port.get<std::int64_t>();
    } else if (port.is_string()) {
        const auto parsed = parseLooseInteger(port.get_ref<const std::string&>());
        if (!parsed) return false;
        value = *parsed;
    } else {
        return false;
    }
    return value >= 1 && value <= 65535;
}

bool hasEndpoint(const J& outbound) {
    if (!tunnel::hasText(outbound, "tag", "proxy")) return false;
    const auto* settings = tunnel::find(outbound, "settings");
    if (!settings || !settings->is_object()) return false;
    const J* first = nullptr;
    // The first non-empty list wins. An empty vnext falls through to servers, but a vnext whose
    // first entry is unusable fails the outbound without servers being tried.
    for (const char* key : {"vnext", "servers"}) {
        const auto* list = tunnel::find(*settings, key);
        if (list && list->is_array() && !list->empty()) {
            first = &list->front();
            break;
        }
    }
    if (!first || !first->is_object()) return false;
    const auto* address = tunnel::find(*first, "address");
    const auto* port = tunnel::find(*first, "port");
    return address && address->is_string() && !trim(address->get_ref<const std::string&>()).empty() && port &&
           isUsablePort(*port);
}

void checkProxyEndpoint(const J& config) {
    const auto* outbounds = tunnel::find(config, "outbounds");
    if (!outbounds || !outbounds->is_array()) throw FormatError("Xray config must contain outbounds list");
    for (const auto& outbound : *outbounds) {
        // One usable proxy outbound is enough; the others may be incomplete. Text ports and
        // servers lists pass here, although proxyEndpointOf() returns nothing for them.
        if (hasEndpoint(outbound)) return;
    }
    throw FormatError("Xray config must contain proxy outbound endpoint");
}

}  // namespace

void TunnelConfigValidator::validate(TunnelConfig& config) {
    checkSize(serializeTunnelConfig(config).size());
    checkCounts(config);
    checkInbounds(config);
    checkApi(config);
    checkProxyEndpoint(config);
}

std::string TunnelConfigValidator::validateForHandOver(TunnelConfig& config) {
    validate(config);
    std::string text = serializeTunnelConfig(config);
    // Filling a missing listen in an inbound that has other keys adds 21 bytes, so a document of
    // 1048570 bytes passes validate() and then fails here at 1048591.
    checkSize(text.size());
    return text;
}

}  // namespace zelvo
