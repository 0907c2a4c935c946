// Writes payment links as the gateway gives them (invented slugs and hosts) as the first corpus of
// payment_link_fuzz, each behind its flag byte.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto seed = [](char flags, const char* link) { return std::string(1, flags) + link; };
    const std::string seeds[] = {
        seed(1, "https://t.me/$AbCdEf012"),
        seed(1, "https://t.me/invoice/AbC-def_1"),
        seed(1, "https://www.telegram.me/shop_bot?start=topup_500"),
        seed(1, "tg://resolve?domain=zelvo_topup_bot&start=balance_topup"),
        seed(0, "https://pay.example.com/checkout?order=42&sig=ab%20cd"),
        seed(3, "file:///etc/passwd"),
        seed(2, "not a link at all"),
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary) << seed;
    return 0;
}
