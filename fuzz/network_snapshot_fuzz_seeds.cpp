// Writes the three commands' outputs as the system prints them (invented addresses) as the first corpus
// of network_snapshot_fuzz, each behind its selector byte.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string seeds[] = {
        std::string(1, '\0') +
            "DNS configuration\n\nresolver #1\n  nameserver[0] : 192.0.2.53\n  nameserver[1] : 1.1.1.1\n"
            "  if_index : 14 (utun4)\n  flags    : Scoped, Request A records\n  reach    : 0x00000003 (Reachable)\n\n"
            "DNS configuration (for scoped queries)\n\nresolver #1\n  nameserver[0] : 192.0.2.53\n  if_index : 6 (en0)\n",
        std::string(1, '\1') +
            "   route to: default\ndestination: default\n       mask: default\n    gateway: 192.0.2.1\n"
            "  interface: en0\n      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING,GLOBAL>\n",
        std::string(1, '\2') +
            "An asterisk (*) denotes that a network service is disabled.\nWi-Fi\nThunderbolt Bridge\n*USB LAN\nZelvo VPN\n",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
