// What a desktop self-update reports while it runs, and how it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelvo {

enum class DesktopSelfUpdateProgressPhase { fetchingManifest, downloadingArtifact, verifyingArtifact, readyToInstall };

// "DesktopSelfUpdateProgressPhase.fetchingManifest" and so on.
std::string toString(DesktopSelfUpdateProgressPhase phase);

struct DesktopSelfUpdateProgress {
    DesktopSelfUpdateProgressPhase phase = DesktopSelfUpdateProgressPhase::fetchingManifest;
    std::int64_t receivedBytes = 0;
    std::optional<std::int64_t> totalBytes;
    std::string fileName;

    friend bool operator==(const DesktopSelfUpdateProgress&, const DesktopSelfUpdateProgress&) = default;
};

using DesktopSelfUpdateProgressCallback = std::function<void(const DesktopSelfUpdateProgress&)>;

enum class DesktopSelfUpdateOutcome { started, fallbackToExternal, unavailable, failed };

// "DesktopSelfUpdateOutcome.started" and so on.
std::string toString(DesktopSelfUpdateOutcome outcome);

struct DesktopSelfUpdateResult {
    DesktopSelfUpdateOutcome outcome = DesktopSelfUpdateOutcome::failed;
    // The verification message after a size or digest mismatch; empty otherwise.
    std::string message;
};

}  // namespace zelvo
