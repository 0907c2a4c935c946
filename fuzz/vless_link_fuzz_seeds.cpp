// Writes a few valid share links (invented ids, example hosts) as the first corpus of vless_link_fuzz.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* links[] = {
        ("vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@vpn.example.com:8443?type=tcp&security=reality"
         "&flow=xtls-rprx-vision&fp=firefox&sni=www.example.org&pbk=ExampleKey&sid=a1b2&spx=%2Fstart#DE"),
        "vless://id@ws.example.com:443?type=ws&security=tls&path=%2Fsocket&host=cdn.example.com&sni=cdn.example.com",
        "vless://id@grpc.example.com?type=grpc&security=tls&serviceName=tunnel&fp=safari",
        "vless://id@198.51.100.7:2053?type=xhttp&security=reality&path=%2Fx&mode=packet-up&extra=%7B%7D",
        "vless://id@[2001:db8::1]:80?type=splithttp&encryption=none",
        "vless://id@up.example.com?type=httpupgrade&path=%2Fup&host=up.example.com",
    };
    int n = 0;
    for (const char* link : links) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << link;
    return 0;
}
