// The desktop update manifest as the update host serves it: any text gives a manifest or a
// FormatError, never a crash. A parsed manifest has an artifact, every file name made from it is safe
// to save under, and the address checks hold whatever the manifest names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/services/update/update_manifest.h"
#include "engine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    const std::string text(reinterpret_cast<const char*>(data), size);
    isAcceptedUpdateManifestUrl(text);
    DesktopUpdateManifest manifest;
    try {
        manifest = parseDesktopUpdateManifest(text);
    } catch (const FormatError&) {
        return 0;
    }
    if (manifest.artifacts.empty()) __builtin_trap();
    for (const auto& [platform, artifact] : manifest.artifacts) {
        if (manifest.artifactFor(platform) != &artifact) __builtin_trap();
        const std::string name = sanitizeUpdateFileName(artifact.fileName);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) __builtin_trap();
        isAcceptedUpdateManifestUrl(artifact.url);
        isSha256Digest(artifact.sha256);
    }
    manifest.artifactFor("macos");
    return 0;
}
