/*
 * Splits a share link by hand into scheme, user info, host, port and query, then builds one
 * outbound from the pieces and puts it into the default configuration. Control runs one way:
 * convert checks the text, parseLink cuts it up, Params supplies defaults for absent query names,
 * and streamSettingsOf adds the transport and security blocks. The DNS layout comes last, once the
 * new outbound is in place. A check that fails here throws FormatError, so the caller never
 * receives a half-built configuration.
 */
#include "app/connection/tunnel/vless_link_converter.h"

#include <map>
#include <optional>
#include <string>

#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/tunnel/dns_layout.h"
#include "app/connection/tunnel/tunnel_config_access.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace {

using J = TunnelConfig;

// Decodes by hand: the lead byte gives the number of continuation bytes (extra) and the smallest
// code point that may use that length (min). Empty text is valid.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t min;
        std::uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            // A continuation byte without a lead byte (0x80 to 0xBF) and the bytes 0xF8 to 0xFF
            // end here.
            return false;
        }
        // i + extra is the index of the last byte of the sequence, so it must be below the size.
        // Without this test the loop below would read past the end of a truncated sequence.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: for C3 A9 the code starts at 3, and 3 * 64 +
            // 0x29 gives 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, values above the Unicode range and surrogates. The bytes C0 AF
        // decode to 0x2F, which is below the two-byte minimum 0x80, so they fail.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Returns -1 for anything but a hex digit, which percentDecode takes as "leave the % alone".
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" sequences become bytes; a "%" not followed by two hex digits stays as it is. "+" stays "+".
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, the slash. The two digits are skipped by the line
                // below, and the loop's own increment skips the "%".
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    // The check has to run on the finished bytes, because one character can span several escapes:
    // "%C3%A9" passes and "%C3" alone throws. The check in convert sees only the escapes, which
    // are plain ASCII.
    if (!isValidUtf8(out)) throw FormatError("VLESS link is not valid UTF-8");
    return out;
}

bool isSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Holds decoded copies, so it does not depend on the link's memory. An absent port stays empty,
// and convert fills in the default.
struct ParsedLink {
    std::string scheme;
    std::string userInfo;
    std::string host;
    std::optional<int> port;
    std::map<std::string, std::string> query;
};

// Narrows `link` step by step: fragment, scheme, query, then authority. The order matters, since a
// "?" or ":" in the fragment must not be taken for a delimiter. Missing parts stay empty here, and
// convert decides which of them are errors.
ParsedLink parseLink(std::string_view link) {
    ParsedLink parsed;
    // The fragment (the location's display name) is not read.
    if (const auto hash = link.find('#'); hash != std::string_view::npos) link = link.substr(0, hash);

    // If the text before the first colon is not a well-formed scheme, nothing is removed and the
    // scheme stays empty, which convert then rejects.
    const auto colon = link.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) valid = valid && isSchemeChar(link[i], i == 0);
        if (valid) {
            parsed.scheme = toLowerAscii(link.substr(0, colon));
            link.remove_prefix(colon + 1);
        }
    }

    std::string_view queryText;
    // The query goes before the authority is read, so an "@", "/" or ":" inside a query value
    // cannot shift the host or port.
    if (const auto question = link.find('?'); question != std::string_view::npos) {
        queryText = link.substr(question + 1);
        link = link.substr(0, question);
    }

    if (link.substr(0, 2) == "//") {
        link.remove_prefix(2);
        const std::string_view authority = link.substr(0, link.find('/'));
        std::string_view hostPort = authority;
        // The last "@" separates the host, so "a@b@host" gives the user info "a@b" and the host
        // "host". Splitting happens before decoding, which keeps an escaped "%40" as data.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            parsed.userInfo = percentDecode(authority.substr(0, at));
            hostPort = authority.substr(at + 1);
        }
        std::string_view portText;
        bool hasPort = false;
        // A bracketed host may contain colons, so it must not reach the colon search below.
        // "[::1]:8443" gives the host "::1", without brackets, and the port text "8443".
        if (!hostPort.empty() && hostPort.front() == '[') {
            const auto close = hostPort.find(']');
            if (close == std::string_view::npos) throw FormatError("VLESS link does not contain server host");
            parsed.host = percentDecode(hostPort.substr(1, close - 1));
            const auto rest = hostPort.substr(close + 1);
            if (!rest.empty()) {
                if (rest.front() != ':') throw FormatError("VLESS link has an invalid port");
                portText = rest.substr(1);
                hasPort = true;
            }
        } else {
            const auto portColon = hostPort.rfind(':');
            if (portColon != std::string_view::npos) {
                portText = hostPort.substr(portColon + 1);
                hostPort = hostPort.substr(0, portColon);
                hasPort = true;
            }
            // Lower-casing comes after decoding, so letters written as escapes are folded too.
            parsed.host = toLowerAscii(percentDecode(hostPort));
        }
        // "host:" with nothing after the colon means no port, as in any URI.
        if (hasPort && !portText.empty()) {
            int port = 0;
            // The bound is tested after each digit, so the number never exceeds 65535 * 10 + 9 and
            // cannot overflow an int, however long the text is.
            for (char c : portText) {
                if (c < '0' || c > '9') throw FormatError("VLESS link has an invalid port");
                port = port * 10 + (c - '0');
                if (port > 65535) throw FormatError("VLESS link has an invalid port");
            }
            parsed.port = port;
        }
    }

    // Later repeats of a name win; "name" alone reads as the empty text.
    std::size_t start = 0;
    // `start` may equal the size once, after a trailing "&". That yields an empty item, which is
    // ignored, and the next start of size + 1 ends the loop.
    while (start <= queryText.size() && !queryText.empty()) {
        std::size_t end = queryText.find('&', start);
        if (end == std::string_view::npos) end = queryText.size();
        const auto item = queryText.substr(start, end - start);
        // Only the first "=" splits, so "path=/a=b" keeps "/a=b" as its value. Names and values
        // are decoded after the split, so "%26" and "%3D" stay data. An item that begins with "="
        // has no name and is dropped.
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            if (!item.empty()) parsed.query[percentDecode(item)] = "";
        } else if (equals > 0) {
            parsed.query[percentDecode(item.substr(0, equals))] = percentDecode(item.substr(equals + 1));
        }
        start = end + 1;
    }
    return parsed;
}

// Keeps a reference to the map, so the ParsedLink must outlive this object. In convert both are
// locals, with the link declared first.
class Params {
public:
    explicit Params(const std::map<std::string, std::string>& query) : query_(query) {}
    // Present (even empty) wins over the default.
    std::string get(const std::string& name, const std::string& fallback = "") const {
        const auto it = query_.find(name);
        return it == query_.end() ? fallback : it->second;
    }

private:
    const std::map<std::string, std::string>& query_;
};

// The transport and the security block are chosen independently. A type or security value that
// matches no branch is still written to "network" or "security", but gets no settings object of
// its own.
J streamSettingsOf(const Params& p, const std::string& type, const std::string& security) {
    J stream = J::object({{"network", type}, {"security", security}});
    if (type == "tcp") {
        stream["tcpSettings"] = J::object({{"header", J::object({{"type", "none"}})}});
    } else if (type == "ws") {
        J headers = J::object();
        if (const auto host = p.get("host"); !host.empty()) headers["Host"] = host;
        stream["wsSettings"] = J::object({{"path", p.get("path", "/")}, {"headers", std::move(headers)}});
    } else if (type == "grpc") {
        // The service name falls back to "path", then to empty text. A "serviceName" that is
        // present but empty stops the fallback.
        stream["grpcSettings"] =
            J::object({{"serviceName", p.get("serviceName", p.get("path", ""))}, {"multiMode", false}});
    } else if (type == "xhttp" || type == "splithttp") {
        // Both spellings share "xhttpSettings", while "network" keeps the one used in the link.
        J xhttp = J::object({{"path", p.get("path", "/")}, {"mode", p.get("mode", "auto")}});
        if (const auto host = p.get("host"); !host.empty()) xhttp["host"] = host;
        // Copied as text, never parsed: the tunnel core reads it.
        if (const auto extra = p.get("extra"); !extra.empty()) xhttp["extra"] = extra;
        stream["xhttpSettings"] = std::move(xhttp);
    } else if (type == "httpupgrade") {
        J upgrade = J::object({{"path", p.get("path", "/")}});
        if (const auto host = p.get("host"); !host.empty()) upgrade["host"] = host;
        stream["httpupgradeSettings"] = std::move(upgrade);
    }
    if (security == "reality") {
        stream["realitySettings"] = J::object({{"show", false},
                                               {"fingerprint", p.get("fp", "chrome")},
                                               {"serverName", p.get("sni")},
                                               {"publicKey", p.get("pbk")},
                                               {"shortId", p.get("sid")},
                                               {"spiderX", p.get("spx", "/")}});
    } else if (security == "tls") {
        stream["tlsSettings"] = J::object({{"serverName", p.get("sni")}, {"fingerprint", p.get("fp", "chrome")}});
    }
    return stream;
}

}  // namespace

// Only the scheme, the user id and the host are required. Everything else has a default, such as
// "tcp", "none" and port 443.
TunnelConfig VlessLinkConverter::convert(std::string_view link) const {
    link = trim(link);
    if (!isValidUtf8(link)) throw FormatError("VLESS link is not valid UTF-8");
    const ParsedLink parsed = parseLink(link);
    if (parsed.scheme != "vless") throw FormatError("Unsupported link scheme: " + parsed.scheme);
    if (parsed.userInfo.empty()) throw FormatError("VLESS link does not contain user id");
    if (parsed.host.empty()) throw FormatError("VLESS link does not contain server host");

    const Params p(parsed.query);
    const std::string type = p.get("type", "tcp");
    const std::string security = p.get("security", "none");
    // Only tcp carries a flow. An absent "flow" takes the default, while "flow=" is present and
    // empty, so the key is left out of the user entry below.
    const std::string flow = type == "tcp" ? p.get("flow", "xtls-rprx-vision") : std::string();

    J user = J::object({{"id", parsed.userInfo}, {"encryption", p.get("encryption", "none")}, {"level", 8}, {"email", ""}});
    if (!flow.empty()) user["flow"] = flow;

    J outbound = J::object(
        {{"protocol", "vless"},
         {"tag", "proxy"},
         {"mux", J::object({{"enabled", false}, {"concurrency", 50}, {"xudpConcurrency", 128}, {"xudpProxyUDP443", "allow"}})},
         {"settings", J::object({{"vnext", J::array({J::object({{"address", parsed.host},
                                                                 {"port", parsed.port.value_or(443)},
                                                                 {"users", J::array({std::move(user)})}})})}})},
         {"streamSettings", streamSettingsOf(p, type, security)}});

    TunnelConfig config = defaultTunnelConfig(settings_);
    J outbounds = J::array();
    bool replaced = false;
    // Replaces the first outbound tagged "proxy" in its own place, so the others keep their order.
    // Later ones with the same tag are kept. The new outbound is copied here because the line
    // after the loop may still need it.
    for (auto& existing : config["outbounds"]) {
        if (!replaced && tunnel::hasText(existing, "tag", "proxy")) {
            outbounds.push_back(outbound);
            replaced = true;
        } else {
            outbounds.push_back(std::move(existing));
        }
    }
    // Without a "proxy" entry in the defaults, the new outbound goes to the front.
    if (!replaced) outbounds.insert(outbounds.begin(), std::move(outbound));
    config["outbounds"] = std::move(outbounds);
    applyDnsLayout(config, settings_);
    return config;
}

}  // namespace zelvo
