// Writes a script's listing, an icon in base64 and a channel map (invented applications) as the first
// corpus of installed_apps_fuzz, each behind its selector byte.
#include <fstream>
#include <string>

#include "engine/channels/standard_message_codec.h"

// Encodes one application map with the codec, puts it beside two JSON listings and an icon text,
// and writes the four seeds to numbered files. File number and selector differ: seed-0 and seed-1
// both carry selector 0, seed-2 carries 1 and seed-3 carries 2.
int main(int argc, char** argv) {
    using namespace zelvo;
    if (argc != 2) return 2;
    EncodableMap app;
    app[EncodableValue("packageName")] = EncodableValue("org.example.player");
    app[EncodableValue("appName")] = EncodableValue("Player");
    app[EncodableValue("iconBase64")] = EncodableValue("iVBORw0KGgo=");
    app[EncodableValue("isSystemApp")] = EncodableValue(true);
    const ByteBuffer map = StandardMessageCodec::encode(EncodableValue(app));
    // The selector is built by count because a plain "\0" literal would give an empty string. The
    // encoded map is copied by its range, which keeps any zero bytes.
    const std::string seeds[] = {
        std::string(1, '\0') +
            R"([{"id":"Editor.exe","name":"Editor","path":"C:\\Program Files\\Editor\\editor.exe","iconBase64":"iVBORw0KGgo=",)"
            R"("systemApp":false},{"id":"notepad","name":null,"detail":"  ","systemApp":true}])",
        std::string(1, '\0') + R"({"bundleId":"single","appName":"Only one"})",
        std::string(1, '\1') + "  iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\n",
        std::string(1, '\2') + std::string(map.begin(), map.end()),
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary) << seed;
    return 0;
}
