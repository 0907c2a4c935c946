// Downloads an installer into a new temporary folder and checks it against the manifest: the body is
// streamed into "<name>.part" while it is hashed (SHA-256), chunk by chunk, so memory stays bounded by
// the chunk size whatever the installer's size; only a file whose size and digest match is renamed to
// its final name and handed back. A failed download leaves neither a file nor its folder behind.
//
//   UpdateArtifactDownloader downloader(sources);
//   auto path = co_await downloader.download(sha256, size, "Zelvo.dmg", onProgress, url);
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/shell/services/update/desktop_update_progress.h"
#include "app/shell/services/update/update_sources.h"

namespace zelvo {

class UpdateArtifactDownloader {
public:
    // 1 GiB: the largest installer accepted, inclusive.
    static constexpr std::int64_t kMaxArtifactBytes = 1073741824;
    // How much of the body is held in memory at most while streaming.
    static constexpr std::int64_t kChunkBytes = 64 * 1024;

    // `maxBytes` other than the default only in tests of the limit. `parentFolder` is where each
    // download makes its folder; empty: the system's temporary folder. A download during which nothing
    // arrives for `transferTimeout` fails with an HttpError.
    explicit UpdateArtifactDownloader(UpdateSources sources, std::int64_t maxBytes = kMaxArtifactBytes,
                                      std::string parentFolder = {},
                                      std::chrono::milliseconds transferTimeout = std::chrono::seconds(30));

    std::int64_t maxBytes() const { return maxBytes_; }

    // The path of the verified file, in a new folder "zelvo-release-*" (0700) under the parent folder;
    // a download that fails removes its folder. Failures name the address by its host only.
    // ArgumentError for an address that is not https or not on an update host; FormatError for a
    // digest that is not 64 hexadecimal digits or a size that is not positive; HttpError for a status
    // outside 200-299, a network failure or a size above the maximum; UpdateVerificationError for a
    // size or digest that differs from the manifest.
    QCoro::Task<std::string> download(std::string sha256, std::optional<std::int64_t> sizeBytes,
                                      std::string fileName, DesktopSelfUpdateProgressCallback onProgress,
                                      std::string url) const;

private:
    UpdateSources sources_;
    std::int64_t maxBytes_;
    std::chrono::milliseconds transferTimeout_;
    std::string parentFolder_;
};

}  // namespace zelvo
