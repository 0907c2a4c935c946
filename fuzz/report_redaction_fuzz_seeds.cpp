// Writes report texts with secrets of every kind (invented) as the first corpus of report_redaction_fuzz.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string seeds[] = {
        "Authorization: Bearer abc.DEF-123_x peer 203.0.113.7:443 GET http://203.0.113.7/path?id=5&x=1 failed",
        "seed phrase: abandon ability able about above absent; mnemonic=legal winner thank year wave sausage",
        "words abandon ability able about above absent absorb abstract absurd abuse access accident",
        "token=abc123; refresh_token: 'r-1' x csrf_token=abc,y login_password=hunter2 client_secret = shh}",
        "jwt eyJhbGciOi.eyJzdWIiOiIx.SflKxwRJSMeKK mail User.Name+tag@Example.co.uk vless://0b7b@host:443?s=r#de",
        "dns fe80::1 and 2001:db8:0:0:0:0:2:1 tg://resolve?domain=zelvo https://t.me/zelvo_bot telegram_user_id: 1",
        "payment_payload=\"abc-1\" -----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY----- tail",
        R"({":na d ::1sessionId:d: {"us)",
        R"({"auth":{"networkError":"card declined for a@b.cc"},"contactPhone":null,"entries":["x-x-x-password=1"]})",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
