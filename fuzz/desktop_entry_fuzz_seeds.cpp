// Writes desktop entries as distributions install them (invented applications) as the first corpus of
// desktop_entry_fuzz.
#include <fstream>
#include <string>

// Writes four texts to numbered files in the folder given as the only argument, without selector
// bytes.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // The fuzz target also reads everything before the first line feed as an Exec line, which is
    // why the second and third seeds put a command ahead of the group header.
    const std::string seeds[] = {
        "[Desktop Entry]\nType=Application\nName=Fire Fox\nName[ru]=Огненная лиса\nExec=firefox %u\nIcon=firefox\n",
        "Exec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=app org.example.Editor @@u %U @@\n"
        "[Desktop Entry]\nName=Editor\nExec=/usr/bin/flatpak run --branch=stable org.example.Editor\n",
        "env GDK_BACKEND=x11 /snap/bin/player --flag \"quoted arg\" 'single'\n[Desktop Entry]\nExec=/snap/bin/player\n"
        "NoDisplay=true\n[Desktop Action New]\nExec=other\n",
        "[Desktop Entry]\nType=Link\nExec=weird$name\nHidden=True\n# comment\n=value\n",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
