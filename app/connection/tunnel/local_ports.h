// Moving the configuration's local listeners to free loopback ports before each start, so the fixed
// ports of the default configuration never collide with another program.
#pragma once

#include <functional>
#include <set>

#include "app/connection/tunnel/tunnel_config.h"

namespace zelvo {

// Gives a free port (TCP, and UDP too when asked) or throws.
using FreePortPicker = std::function<int(bool usesUdp)>;

// Binds a TCP listener on 127.0.0.1 port 0 (and a UDP socket on the same port when `usesUdp`), reads
// the port and closes both. Up to 50 attempts; then Error
// "Не удалось подобрать свободный локальный порт для VPN.".
int pickFreeLocalPort(bool usesUdp);

// A free port not yet in `used` (and adds it). Up to 30 picks; then Error
// "Не удалось подобрать уникальный локальный порт для macOS VPN.".
int pickUniquePort(bool usesUdp, std::set<int>& used, const FreePortPicker& picker);

// Every non-tun inbound with a `port` gets a new, unique free port; other entries stay as they are.
void assignFreeLocalPorts(TunnelConfig& config, const FreePortPicker& picker = pickFreeLocalPort);

// A socks inbound with udp on, or any inbound whose settings `network` lists "udp".
bool inboundUsesUdp(const TunnelConfig& inbound);

}  // namespace zelvo
