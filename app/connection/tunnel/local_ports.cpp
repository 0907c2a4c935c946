/*
 * Finds free loopback ports by letting the kernel choose them, and writes them into the inbounds
 * of a configuration. For each inbound that has a port and is not tun, the code first works out
 * whether UDP is needed, then asks the picker until it gives a number not yet used in this pass.
 * The set of used ports lives for one pass only, so separate calls know nothing of each other's
 * choices.
 */
#include "app/connection/tunnel/local_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/connection/tunnel/tunnel_config_access.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {

namespace {

// Owns one IPv4 socket and closes it on destruction. Copying is disabled because two owners would
// close the same descriptor twice. A failed creation leaves a negative descriptor, so valid()
// comes before any other call.
class Socket {
public:
    explicit Socket(int type) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool valid() const { return fd_ >= 0; }

    bool bindLoopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool listen() { return ::listen(fd_, 1) == 0; }
    int boundPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // 0 stands for failure here, as a bound socket does not report it; pickFreeLocalPort then
        // starts another attempt.
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
        return ntohs(address.sin_port);
    }

private:
    int fd_;
};

std::string trimmedLowerText(const TunnelConfig& value, std::string_view key) {
    const auto* field = tunnel::find(value, key);
    if (!field || !field->is_string()) return {};
    return toLowerAscii(trim(field->get_ref<const std::string&>()));
}

}  // namespace

int pickFreeLocalPort(bool usesUdp) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        Socket tcp(SOCK_STREAM);
        if (!tcp.valid() || !tcp.bindLoopback(0) || !tcp.listen()) continue;
        const int port = tcp.boundPort();
        if (port <= 0) continue;
        if (usesUdp) {
            // The TCP socket is still open at this point, so both protocols are held on the same
            // number at once. If UDP is taken there, the whole attempt is dropped and a new TCP
            // port is drawn.
            Socket udp(SOCK_DGRAM);
            if (!udp.valid() || !udp.bindLoopback(port)) continue;
        }
        return port;
    }
    throw Error("Не удалось подобрать свободный локальный порт для VPN.");
}

int pickUniquePort(bool usesUdp, std::set<int>& used, const FreePortPicker& picker) {
    for (int pick = 0; pick < 30; ++pick) {
        const int port = picker(usesUdp);
        // The picker may return a number it gave before, since its sockets are closed again;
        // insert() reports that through `second`, and the loop draws again.
        if (used.insert(port).second) return port;
    }
    throw Error("Не удалось подобрать уникальный локальный порт для macOS VPN.");
}

bool inboundUsesUdp(const TunnelConfig& inbound) {
    const auto* settings = tunnel::find(inbound, "settings");
    static const TunnelConfig empty = TunnelConfig::object();
    if (!settings || !settings->is_object()) settings = &empty;
    if (trimmedLowerText(inbound, "protocol") == "socks") {
        const auto* udp = tunnel::find(*settings, "udp");
        if (udp && udp->is_boolean() && udp->get<bool>()) return true;
    }
    // A value such as "TCP, UDP" is lowercased, split into "tcp" and " udp", and matches once the
    // piece is trimmed.
    const std::string network = trimmedLowerText(*settings, "network");
    for (const auto piece : split(network, ',')) {
        if (trim(piece) == "udp") return true;
    }
    return false;
}

void assignFreeLocalPorts(TunnelConfig& config, const FreePortPicker& picker) {
    if (!config.is_object()) return;
    auto it = config.find("inbounds");
    if (it == config.end() || !it->is_array()) return;
    std::set<int> used;
    int moved = 0;
    // The new list is built apart and swapped in at the end, so a throwing picker leaves the
    // configuration as it was.
    TunnelConfig rebuilt = TunnelConfig::array();
    for (const auto& inbound : *it) {
        TunnelConfig copy = inbound;
        if (copy.is_object() && !tunnel::hasText(copy, "protocol", "tun") && copy.contains("port")) {
            copy["port"] = pickUniquePort(inboundUsesUdp(copy), used, picker);
            ++moved;
        }
        rebuilt.push_back(std::move(copy));
    }
    *it = std::move(rebuilt);
    if (moved > 0) Log::info("XrayService", "🌐 macOS local Xray inbounds moved to free ports: " + std::to_string(moved));
}

}  // namespace zelvo
