// Desktop entries as any program may install them, and their Exec lines: any bytes read to an
// application, none, or a clear error (not UTF-8), never a crash; an application read has an id of
// the allowed form.
//   input: the entry file's bytes (its first line is also read as an Exec line)
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "app/routing/apps/installed_app_discovery.h"
#include "engine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    using D = InstalledAppDiscovery;
    static QTemporaryDir folder;
    if (!folder.isValid()) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string exec = bytes.substr(0, bytes.find('\n'));
    D::splitExecLine(exec);
    D::appIdFromExec(exec);

    const std::string path = folder.filePath("entry.desktop").toStdString();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    try {
        const auto app = D::readDesktopEntry(path, D::IconIndex{}, std::string("/home/fuzz"));
        if (app && (app->id.empty() || app->id.size() > 121)) __builtin_trap();
    } catch (const FileSystemError&) {
    }
    return 0;
}
