// The desktop self-update: fetch the manifest, pick this platform's installer, download and verify
// it, and open it. run() never fails; its result says whether the installer is opening, whether the
// user should be sent to the download page instead, or that it failed.
//
//   DesktopUpdater updater = DesktopUpdater::standard(AppContext::current());
//   auto result = co_await updater.run(policy.updateUrl(), [](const DesktopSelfUpdateProgress& p) {...});
//
// Only manifests and installers on the update hosts of the run-time settings are fetched (over https,
// redirects included), and only a file whose size and SHA-256 digest match the manifest is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QCoro/QCoroTask>

#include "app/shell/services/update/desktop_update_progress.h"
#include "app/shell/services/update/installer_launcher.h"
#include "app/shell/services/update/update_artifact_downloader.h"
#include "app/shell/services/update/update_http.h"
#include "app/shell/services/update/update_sources.h"

namespace zelvo {

struct AppContext;

class DesktopUpdater {
public:
    // The largest manifest read (it is a few hundred bytes).
    static constexpr std::int64_t kMaxManifestBytes = 1024 * 1024;

    struct Options {
        std::string platform = "macos";
        UpdateSources sources;
        std::shared_ptr<InstallerLauncher> launcher;
        std::string distributionChannel = "direct";  // "app_store" builds never self-update
        std::int64_t maxArtifactBytes = UpdateArtifactDownloader::kMaxArtifactBytes;
        // How long a download may go without a byte before it fails.
        std::chrono::milliseconds transferTimeout = UpdateHttpGet::kTransferTimeout;
        std::string downloadFolder;  // where installers are downloaded; empty: the temporary folder
    };

    explicit DesktopUpdater(Options options);
    // For "macos", the run-time settings' update sources, detached processes and this build's channel.
    static DesktopUpdater standard(const AppContext& context);

    const Options& options() const { return options_; }

    // The manifest's text (UTF-8). ArgumentError for an address off the update hosts; HttpError for a
    // status outside 200-299 ("Update manifest request failed.") or a network failure; FormatError
    // for malformed UTF-8.
    QCoro::Task<std::string> fetchManifestText(std::string url) const;

    QCoro::Task<DesktopSelfUpdateResult> run(std::string manifestUrl, DesktopSelfUpdateProgressCallback onProgress) const;

private:
    QCoro::Task<DesktopSelfUpdateResult> install(std::string manifestUrl, DesktopSelfUpdateProgressCallback onProgress) const;

    Options options_;
};

}  // namespace zelvo
