// Writes manifests of both shapes (invented hosts and digests) as the first corpus of
// update_manifest_fuzz.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string digest(64, 'c');
    const std::string seeds[] = {
        R"({"version": "2.1.0", "build": 210, "notesUrl": "https://updates.example.com/notes",
            "blockedVersions": ["2.0.0"], "blockedBuildNumbers": [200],
            "platforms": {"darwin": {"url": "https://updates.example.com/Zelvo.dmg", "sha256": ")" + digest +
            R"(", "format": "dmg", "sizeBytes": "1048576", "fileName": "Zelvo 2.1.dmg"},
                          "win64": {"url": "https://updates.example.com/z.exe", "sha256": ")" + digest + R"("}}})",
        R"({"version": "2.2", "url": "https://updates.example.com/desktop-update/z.pkg", "sha256": ")" + digest +
            R"(", "size_bytes": 42, "file_name": "../../z.pkg"})",
        R"({"platforms": {"linux": {"download_url": "https://updates.example.com/z.AppImage"}}})",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
