/*
 * Turns manifest JSON into a DesktopUpdateManifest and holds the text rules for platform names,
 * file names, manifest addresses and digests. Fields are read through lists of alternative keys,
 * and platform names are normalised both on storing and on lookup so that the two meet. Addresses,
 * digests and sizes are stored as found; checking them is left to the caller, with isSha256Digest
 * as a separate step. A number that cannot be read is left out and does not fail the parse.
 */
#include "app/shell/services/update/update_manifest.h"

#include <cmath>
#include <limits>

#include <QUrl>
#include <nlohmann/json.hpp>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

using Json = nlohmann::ordered_json;

// The first of `keys` that is present and not null.
const Json* firstPresent(const Json& object, std::initializer_list<const char*> keys) {
    // Key order is priority. A null is passed over, but an empty string counts as present and ends
    // the search. The returned pointer refers into `object`, which must outlive it.
    for (const char* key : keys) {
        auto it = object.find(key);
        if (it != object.end() && !it->is_null()) return &*it;
    }
    return nullptr;
}

// Any JSON value as trimmed text; absent is empty.
std::string textOf(const Json* value) {
    if (!value) return {};
    // Strings are taken apart from the rest because dump() would keep their quotes; the number 5
    // becomes "5".
    if (value->is_string()) return trimmed(value->get<std::string>());
    return trimmed(value->dump());
}

std::string textAt(const Json& object, std::initializer_list<const char*> keys) {
    return textOf(firstPresent(object, keys));
}

std::optional<std::int64_t> parseWholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(text, &used, 10);
        // stoll stops at the first character it cannot use: "12a" gives 12 with used = 2 against a
        // size of 3, so it is refused. Text without a leading number, or out of range, throws and
        // ends as none too.
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

// A whole number as it is, another number truncated, anything else as text parsed as a whole number.
std::optional<std::int64_t> wholeNumberOf(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        // The parser keeps non-negative integers as unsigned, and one above the signed maximum
        // would turn negative in the conversion below.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The bound lies just under 2^63 (about 9.223e18), beyond which the cast is undefined.
        // Integers too long for 64 bits are parsed as floating point and are caught here. Within
        // the bound, 1.9 gives 1 and -1.9 gives -1.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(number));
    }
    return parseWholeNumber(textOf(value));
}

// Serves both an entry of "platforms" and the whole document when the artifact is described at the
// top level. A missing field gives empty text or no size.
DesktopUpdateArtifact artifactFrom(const Json& object) {
    DesktopUpdateArtifact artifact;
    artifact.url = textAt(object, {"url", "downloadUrl", "download_url"});
    artifact.sha256 = textAt(object, {"sha256", "sha256Digest"});
    artifact.format = textAt(object, {"format", "type"});
    artifact.sizeBytes = wholeNumberOf(firstPresent(object, {"sizeBytes", "size"}));
    artifact.fileName = textAt(object, {"fileName", "filename"});
    return artifact;
}

}  // namespace

// The result points into the map, so it must not be kept longer than the manifest.
const DesktopUpdateArtifact* DesktopUpdateManifest::artifactFor(const std::string& platform) const {
    auto it = artifacts.find(normalizeUpdatePlatform(platform));
    return it == artifacts.end() ? nullptr : &it->second;
}

DesktopUpdateManifest parseDesktopUpdateManifest(const std::string& text) {
    Json document;
    // The library's exception is turned into FormatError, so callers handle one type for bad text
    // and bad structure.
    try {
        document = Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(e.what());
    }
    if (!document.is_object()) throw FormatError("Desktop update manifest must be an object.");

    DesktopUpdateManifest manifest;
    manifest.version = textAt(document, {"version"});
    manifest.buildNumber = wholeNumberOf(firstPresent(document, {"buildNumber", "build"}));
    manifest.notesUrl = textAt(document, {"notesUrl", "notes_url"});
    if (const Json* list = firstPresent(document, {"blockedVersions", "blocked_versions"}); list && list->is_array()) {
        // Entries need not be strings: a bare 1.5 is stored as "1.5". Blank ones are dropped.
        for (const auto& entry : *list)
            if (auto version = textOf(&entry); !version.empty()) manifest.blockedVersions.push_back(version);
    }
    if (const Json* list = firstPresent(document, {"blockedBuildNumbers", "blocked_build_numbers"});
        list && list->is_array()) {
        for (const auto& entry : *list)
            if (auto number = wholeNumberOf(&entry)) manifest.blockedBuildNumbers.push_back(*number);
    }
    if (auto it = document.find("platforms"); it != document.end() && it->is_object()) {
        // In document order: a later entry replaces an earlier one of the same normalised name.
        for (const auto& [name, value] : it->items()) {
            // "darwin" and "osx" both become "macos" here, so of two such entries the second one
            // stays.
            const std::string platform = normalizeUpdatePlatform(name);
            if (platform.empty() || !value.is_object()) continue;
            manifest.artifacts[platform] = artifactFrom(value);
        }
    }
    // A manifest may describe one artifact at its top level. This runs after "platforms", so it
    // replaces an entry of the same platform; with no platform named it is stored under "current".
    if (!textAt(document, {"url"}).empty()) {
        std::string platform = normalizeUpdatePlatform(textAt(document, {"platform", "os"}));
        if (platform.empty()) platform = "current";
        manifest.artifacts[platform] = artifactFrom(document);
    }
    if (manifest.artifacts.empty()) throw FormatError("Desktop update manifest has no artifacts.");
    return manifest;
}

// Unknown names pass through and form keys of their own. A blank name gives the empty text, which
// the parser skips inside "platforms" and turns into "current" at the top level.
std::string normalizeUpdatePlatform(const std::string& name) {
    const std::string value = toLowerAscii(trim(name));
    if (value == "mac" || value == "darwin" || value == "osx") return "macos";
    if (value == "win" || value == "win32" || value == "win64") return "windows";
    if (value == "appimage") return "linux";
    return value;
}

std::string sanitizeUpdateFileName(const std::string& name) {
    std::string safe = trimmed(name);
    for (char& c : safe) {
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    // Tested after the replacement: "../x" has become ".._x" by now and is kept, while a bare ".."
    // has no replaced character and needs this check.
    if (safe.empty() || safe == "." || safe == "..") return "zelvo-update";
    return safe;
}

bool isAcceptedUpdateManifestUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(trimmed(url)), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().toLower() != "https") return false;
    // The path excludes the query, so a ".json" that appears only after "?" does not count. The
    // host is not looked at here; UpdateSources::allows decides that.
    const QString path = parsed.path().toLower();
    return path.endsWith(".json") || path.contains("desktop-update") || path.contains("update-manifest") ||
           path.contains("/appcast/");
}

bool isSha256Digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace zelvo
