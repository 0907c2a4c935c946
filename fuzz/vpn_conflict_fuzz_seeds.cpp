// Writes the canned route tables and resolver outputs of the app tests, paired with a few own server
// routes, as the first corpus of vpn_conflict_fuzz (parts joined by NUL, as the target splits them).
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readData(const std::string& name) {
    std::ifstream file(std::string(ZELVO_TESTS_DIR) + "/app/connection/data/conflict/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string tables[] = {"netstat_clean.txt", "netstat_split_default.txt", "netstat_utun_default.txt"};
    const std::string dns[] = {"scutil_clean.txt", "scutil_vpn_dns.txt"};
    const std::string servers[] = {"203.0.113.10/32\n10.8.0.7\n", "", "10/8\n198.51.100.0/24\nnot-a-route\n"};
    int n = 0;
    for (const auto& table : tables) {
        const std::string routeText = readData(table);
        if (routeText.empty()) return 1;  // the test data moved: a silent empty corpus would fuzz nothing
        for (const auto& resolver : dns) {
            const std::string dnsText = readData(resolver);
            if (dnsText.empty()) return 1;
            std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n), std::ios::binary)
                << routeText << '\0' << dnsText << '\0' << servers[n % 3];
            ++n;
        }
    }
    return 0;
}
