/*
 * Places the bundled geodata files in a folder of the app group's container. prepare() drives the
 * work: it finds the container, creates the folder, and for each name asks bundledURL for a source
 * and hands it to copyFileIfNeeded. fileSize supports both the choice of the source and the
 * decision to copy. Failures leave as SystemError, and the first one ends the run, so files later
 * in the list are then left as they were.
 */
#include "macos/Runner/vpn/shared_geodata.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "macos/system/core/private_folder.h"
#include "macos/system/core/system_error.h"

namespace zelvo {

using system::SystemError;

namespace {
constexpr const char* kErrorDomain = "VpnChannel";
constexpr const char* kFileSystemDomain = "FileSystem";

// Reads the error currently held by the file object, so it has to be called before any further
// operation on that object replaces it.
SystemError fileSystemError(const QFileDevice& file) {
    return SystemError::withDescription(kFileSystemDomain, file.error(), file.errorString().toStdString());
}
}  // namespace

SharedGeodata::SharedGeodata(std::shared_ptr<system::AppGroupContainers> appGroups, std::string appGroup,
                             system::AppBundle bundle, const system::SystemLog& logger)
    : appGroups_(std::move(appGroups)), appGroup_(std::move(appGroup)), bundle_(std::move(bundle)), logger_(logger) {}

void SharedGeodata::prepare() {
    auto container = appGroups_ ? appGroups_->containerPath(appGroup_) : std::nullopt;
    // A null `appGroups_` and a group without a container end in the same error, 400.
    if (!container)
        throw SystemError::withDescription(kErrorDomain, 400, "App Group container is unavailable for xray geodata");
    const QString folder = QDir(QString::fromStdString(*container)).filePath(kFolder);
    // The call returns 0 on success, otherwise an errno value, which strerror turns into the
    // message.
    if (int error = system::makePrivateFolder(folder.toStdString()))
        throw SystemError::withDescription(kFileSystemDomain, QFileDevice::WriteError,
                                           "Cannot create the folder " + folder.toStdString() + ": " + std::strerror(error));
    for (const std::string& name : fileNames) {
        auto source = bundledURL(name);
        if (!source) throw SystemError::withDescription(kErrorDomain, 401, "Missing bundled xray geodata file: " + name);
        copyFileIfNeeded(*source, QDir(folder).filePath(QString::fromStdString(name)).toStdString());
        // Logged for a skipped copy as well: the line says that the file is in place, not that it
        // was written.
        logger_.info("✅ Shared xray geodata ready: " + name);
    }
}

std::optional<std::string> SharedGeodata::bundledURL(const std::string& fileName) const {
    // Splits at the last dot for the bundle's lookup: "geoip.dat" gives "geoip" and "dat". A name
    // without a dot keeps its whole text and gets an empty extension.
    const std::size_t dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    const std::string assets = std::string(system::AppBundle::kEngineAssetFolder) + "/assets/xray/common/" + fileName;

    // The order is the preference: the bundle's own lookup, the resources folder, then the
    // engine's asset folder in its possible places. Parts of the bundle that are unknown add no
    // candidate.
    std::vector<std::string> candidates;
    if (auto resource = bundle_.pathForResource(base, extension)) candidates.push_back(*resource);
    if (bundle_.resourcesPath) {
        candidates.push_back(*bundle_.resourcesPath + "/" + fileName);
        candidates.push_back(*bundle_.resourcesPath + "/" + assets);
    }
    if (bundle_.privateFrameworksPath) candidates.push_back(*bundle_.privateFrameworksPath + "/App.framework/Resources/" + assets);
    if (bundle_.bundlePath) candidates.push_back(*bundle_.bundlePath + "/Contents/Frameworks/App.framework/Resources/" + assets);

    for (const std::string& candidate : candidates) {
        // An empty or unreadable candidate does not end the search; the next place gets its
        // chance.
        auto size = fileSize(candidate);
        const QFileInfo info(QString::fromStdString(candidate));
        if (size && *size > 0 && info.isFile() && info.isReadable()) return candidate;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> SharedGeodata::fileSize(const std::string& path) {
    // A missing file gives none while an empty one gives 0, and copyFileIfNeeded treats both as a
    // reason to copy.
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return std::nullopt;
    return static_cast<std::uint64_t>(info.size());
}

void SharedGeodata::copyFileIfNeeded(const std::string& from, const std::string& to) {
    auto sourceSize = fileSize(from);
    auto destinationSize = fileSize(to);
    // Sizes alone decide, without reading content. This spares large files a copy on every start.
    if (sourceSize && destinationSize && *sourceSize == *destinationSize && *sourceSize != 0) return;

    QFile source(QString::fromStdString(from));
    if (!source.open(QIODevice::ReadOnly)) throw fileSystemError(source);
    // Written beside the destination and renamed over it only when complete.
    QSaveFile destination(QString::fromStdString(to));
    if (!destination.open(QIODevice::WriteOnly)) throw fileSystemError(destination);
    // A file of 150000 bytes passes through as 65536, 65536 and 18928 bytes; the next read returns
    // 0 and ends the loop.
    char buffer[64 * 1024];
    while (true) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            destination.cancelWriting();
            throw fileSystemError(source);
        }
        if (n == 0) break;
        if (destination.write(buffer, n) != n) {
            // Taken before cancelWriting(), which puts its own "cancelled" error into the file
            // object and would hide the real cause.
            SystemError error = fileSystemError(destination);
            destination.cancelWriting();
            throw error;
        }
    }
    // Buffered data is flushed and the rename happens here, so a full disk may show up at this
    // point even though every write succeeded.
    if (!destination.commit()) throw fileSystemError(destination);
}

}  // namespace zelvo
