// The update manifest published next to the installers (JSON), and the small text rules around it.
//
//   auto manifest = parseDesktopUpdateManifest(R"({"url": "https://.../Zelvo.dmg", "sha256": "...",
//                                                   "format": "dmg"})");
//   manifest.artifactFor("macos")   -> the artifact stored under "current"
//
// The manifest is not signed: what protects a download is that the manifest and the installer come
// over https from an update host named in the run-time settings (UpdateSources) and that the file
// matches the manifest's size and SHA-256 digest.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

struct DesktopUpdateArtifact {
    std::string url;
    std::string sha256;  // 64 hexadecimal digits, any case
    std::string format;  // "dmg", "pkg", "zip", ...; may be empty
    std::optional<std::int64_t> sizeBytes;
    std::string fileName;  // may be empty

    friend bool operator==(const DesktopUpdateArtifact&, const DesktopUpdateArtifact&) = default;
};

struct DesktopUpdateManifest {
    std::string version;
    std::optional<std::int64_t> buildNumber;
    std::string notesUrl;
    std::vector<std::string> blockedVersions;
    std::vector<std::int64_t> blockedBuildNumbers;
    // By normalised platform name ("macos", "windows", "linux", "current", ...); never empty.
    std::map<std::string, DesktopUpdateArtifact> artifacts;

    // The artifact stored under the normalised `platform`, or none.
    const DesktopUpdateArtifact* artifactFor(const std::string& platform) const;
};

// Parses the manifest text. FormatError for text that is no JSON, a document that is no object
// ("Desktop update manifest must be an object.") and a manifest without artifacts ("Desktop update
// manifest has no artifacts.").
DesktopUpdateManifest parseDesktopUpdateManifest(const std::string& text);

// Trimmed and lower-cased; mac, darwin, osx -> macos; win, win32, win64 -> windows; appimage -> linux.
std::string normalizeUpdatePlatform(const std::string& name);

// A file name safe to save under: trimmed, \ / : * ? " < > | replaced by "_"; "", "." and ".." become
// "zelvo-update".
std::string sanitizeUpdateFileName(const std::string& name);

// https, and a path (lower-cased) that ends in ".json" or contains "desktop-update", "update-manifest"
// or "/appcast/". Anything else is a web page, not a manifest.
bool isAcceptedUpdateManifestUrl(const std::string& url);

// Exactly 64 hexadecimal digits.
bool isSha256Digest(const std::string& text);

}  // namespace zelvo
