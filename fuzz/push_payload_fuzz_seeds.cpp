// Writes opened-notification data (invented texts) as the first corpus of push_payload_fuzz.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string seeds[] = {
        "deep_link\n zelvo://balance/topup \ntitle\nTop up your balance",
        "deep_link\nZELVO://BILLING/TOPUP\n",
        "deep_link\nhttps://zelvo.example/news\nbody\nRead the news",
        "campaign\nspring\ndeep_link\n   \n",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
