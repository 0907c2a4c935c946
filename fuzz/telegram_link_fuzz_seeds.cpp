// Writes links, a bot message, a redirect and a proxy page (invented names and hosts) as the first
// corpus of telegram_link_fuzz.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string payload(64, 'a');
    const std::string seeds[] = {
        "tg://resolve?domain=zelvo_bot&start=" + payload + "\nSend /login " + payload + "\n@zelvo_bot\n" +
            "https://t.me/proxy?server=proxy.example.com&amp;port=443&amp;secret=ee00\n" +
            "<html><a href=\"tg://proxy?server=proxy.example.com&amp;port=443&amp;secret=ee00\">Connect</a></html>",
        "https://t.me/zelvo_bot?text=%2Flogin+" + payload + "\n\nt.me/zelvo_bot\n/r/next?x=1\n" +
            "<a href='https://t.me/proxy?server=198.51.100.2&port=8443&secret=dd11'>proxy</a>",
        "https://example.com/x\nhello\n\n\nno link on this page",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
