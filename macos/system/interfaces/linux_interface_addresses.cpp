/*
 * Turns the getifaddrs list into plain values, one per address, so the same interface name can
 * appear several times. Only link entries get byte counters, taken from the statistics files or
 * else from the list's own data.
 */
#include "macos/system/interfaces/linux_interface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <fstream>

namespace zelvo::system {
namespace {

// None stands for an unreadable, non-numeric or overflowing counter, which keeps it apart from a
// real count of 0.
std::optional<std::uint64_t> readCounter(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// The name becomes one part of a file path, so a slash or ".." would lead out of the interface's
// folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::optional<std::vector<InterfaceAddress>> LinuxInterfaceAddresses::list() const {
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (ifaddrs* entry = head; entry; entry = entry->ifa_next) {
        InterfaceAddress item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        const sockaddr* addr = entry->ifa_addr;
        // Entries may have no address at all; those, like IPv6 ones, stay in the list as
        // Family::other.
        if (addr && addr->sa_family == AF_INET) {
            item.family = InterfaceAddress::Family::inet;
            char text[INET_ADDRSTRLEN] = {};
            auto* in = reinterpret_cast<const sockaddr_in*>(addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) item.address = text;
        } else if (addr && addr->sa_family == AF_PACKET) {
            item.family = InterfaceAddress::Family::link;
            std::optional<std::uint64_t> rx, tx;
            if (isPlainName(item.name)) {
                const std::string base = statisticsRoot_ + "/" + item.name + "/statistics/";
                rx = readCounter(base + "rx_bytes");
                tx = readCounter(base + "tx_bytes");
            }
            // Both files must be readable, so that one entry never pairs a 64-bit count with a
            // 32-bit one.
            if (rx && tx) {
                item.statistics = InterfaceStatistics{*rx, *tx};
            } else if (entry->ifa_data) {
                // For packet-family entries the kernel's link statistics are what ifa_data points
                // to.
                auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
                item.statistics = InterfaceStatistics{stats->rx_bytes, stats->tx_bytes};
            }
        }
        out.push_back(std::move(item));
    }
    ::freeifaddrs(head);
    return out;
}

}  // namespace zelvo::system
