// Writes the default configuration and a few odd shapes as the first corpus of tunnel_validator_fuzz.
#include <fstream>
#include <string>

#include "app/connection/tunnel/default_tunnel_config.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    zelvo::TunnelSettings s;
    s.fallbackServerAddress = "198.51.100.20";
    s.protectedDnsResolvers = {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"};
    const std::string seeds[] = {
        zelvo::serializeTunnelConfig(zelvo::defaultTunnelConfig(s)),
        R"({"inbounds":[{"listen":" LocalHost ","tag":"a"},{"protocol":"tun"}],"api":{"tag":"a"},)"
        R"("outbounds":[{"tag":"proxy","settings":{"servers":[{"address":"h","port":"443"}]}}]})",
        R"({"dns":{"hosts":{"a":"1.2.3.4"}},"routing":{"rules":[{"outboundTag":"outDns","port":53,"ip":[]}]}})",
        "[]",
    };
    int n = 0;
    for (const auto& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
