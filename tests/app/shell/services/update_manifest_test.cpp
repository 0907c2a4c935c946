// The update manifest and the text rules around it: which artifact a manifest yields under which
// platform name, how sizes and file names are read, which addresses count as manifests, which
// installer a platform opens, and which hosts the run-time settings let downloads come from.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/shell/services/update/installer_launcher.h"
#include "app/shell/services/update/update_errors.h"
#include "app/shell/services/update/update_manifest.h"
#include "app/shell/services/update/update_sources.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// Sixty-four characters is the length of a SHA-256 digest in hex. Other cases use "x" and "d" as
// digests and get them back unchanged, so parsing hands the text on without checking its form.
const std::string kDigest(64, 'a');

// Each case parses one manifest, asks it for a platform and compares the whole artifact. Platform
// names are normalised on both sides: "Darwin" and "osx" in the document land on the same entry,
// and a lookup of "mac" finds it.
TEST(UpdateManifest, ArtifactsByPlatform) {
    struct Case {
        const char* name;
        std::string json;
        std::string platform;  // looked up
        // None means the lookup gives a null pointer while the parse itself still succeeds. The
        // case that uses it therefore carries a usable "win" entry, since a manifest left with no
        // artifact at all is refused.
        std::optional<DesktopUpdateArtifact> expected;
    };
    // Sizes show the reading rules: the text "1048576" becomes a number, 10.9 is cut to 10 rather
    // than rounded, and "big" leaves the size unset without losing the artifact. In the same 10.9
    // case "sizeBytes" beats "size": 99, while a null "url" gives way to "download_url".
    const Case cases[] = {
        {"top-level artifact without a platform is the current one",
         R"({"url": " https://u/z.dmg ", "sha256": ")" + kDigest + R"(", "format": "dmg"})", "current",
         DesktopUpdateArtifact{"https://u/z.dmg", kDigest, "dmg", std::nullopt, ""}},
        {"top-level artifact under its os name",
         R"({"url": "https://u/z.pkg", "os": "Darwin", "sha256": "x"})", "macos",
         DesktopUpdateArtifact{"https://u/z.pkg", "x", "", std::nullopt, ""}},
        {"later platform entry wins after normalising",
         R"({"platforms": {"Darwin": {"url": "https://u/a.dmg"}, "osx": {"url": "https://u/b.dmg"}}})", "mac",
         DesktopUpdateArtifact{"https://u/b.dmg", "", "", std::nullopt, ""}},
        {"second keys of each pair, size as numeric text",
         R"({"platforms": {"macos": {"downloadUrl": "https://u/c.zip", "sha256Digest": "d", "type": "zip",
             "size": "1048576", "filename": "c.zip"}}})", "macos",
         DesktopUpdateArtifact{"https://u/c.zip", "d", "zip", 1048576, "c.zip"}},
        {"first key wins unless null",
         R"({"platforms": {"macos": {"url": null, "download_url": "https://u/d.dmg", "sizeBytes": 10.9,
             "size": 99}}})", "macos",
         DesktopUpdateArtifact{"https://u/d.dmg", "", "", 10, ""}},
        {"a size that is no number is none",
         R"({"platforms": {"macos": {"url": "https://u/e.dmg", "sizeBytes": "big"}}})", "macos",
         DesktopUpdateArtifact{"https://u/e.dmg", "", "", std::nullopt, ""}},
        {"top-level url replaces the platforms entry of its name",
         R"({"url": "https://u/top.dmg", "platform": "osx", "platforms": {"macos": {"url": "https://u/p.dmg"}}})",
         "macos", DesktopUpdateArtifact{"https://u/top.dmg", "", "", std::nullopt, ""}},
        {"entries that are no object or have no name are skipped",
         R"({"platforms": {"macos": "https://u/x.dmg", " ": {"url": "https://u/y"}, "win": {"url": "https://u/w.exe"}}})",
         "macos", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopUpdateManifest manifest = parseDesktopUpdateManifest(c.json);
        const DesktopUpdateArtifact* artifact = manifest.artifactFor(c.platform);
        if (!c.expected) {
            EXPECT_EQ(artifact, nullptr);
            continue;
        }
        // The fatal form is needed because the next line dereferences the pointer. A null here
        // ends the whole test, so later cases do not run.
        ASSERT_NE(artifact, nullptr);
        EXPECT_EQ(*artifact, *c.expected);
    }
}

TEST(UpdateManifest, RefusesDocumentsWithoutArtifacts) {
    // A null message means only the error type is checked, as for malformed JSON. In the case with
    // the blank "url", both the top-level artifact and the platforms entry are dropped, so a
    // document that has entries ends with the same error as an empty object.
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2]", "Desktop update manifest must be an object."},
        {"\"text\"", "Desktop update manifest must be an object."},
        {"{}", "Desktop update manifest has no artifacts."},
        {R"({"url": "  ", "platforms": {"": {"url": "https://u/a"}}})", "Desktop update manifest has no artifacts."},
        {"{not json", nullptr},
    };
    for (const auto& [json, message] : cases) {
        SCOPED_TRACE(json);
        try {
            parseDesktopUpdateManifest(json);
            // Reached only when nothing was thrown. It records the failure and lets the loop go
            // on; an exception of another type would leave the loop and fail the test.
            ADD_FAILURE() << "parsed";
        } catch (const FormatError& e) {
            if (message) EXPECT_EQ(e.message(), message);
        }
    }
}

TEST(UpdateManifest, ReadsTheInformationalFields) {
    // Types are converted in both directions: the number 2.5 becomes text and the text "41"
    // becomes a number. List entries are cleaned one by one, so " 1.1 " is trimmed and "x" is
    // dropped without spoiling 3 and "4". The url is there because a manifest with no artifact
    // would throw.
    const auto manifest = parseDesktopUpdateManifest(
        R"({"version": 2.5, "build": "41", "notes_url": "https://n", "blockedVersions": ["1.0", "", " 1.1 "],
            "blocked_build_numbers": [3, "4", "x"], "url": "https://u/a.dmg"})");
    EXPECT_EQ(manifest.version, "2.5");
    EXPECT_EQ(manifest.buildNumber, 41);
    EXPECT_EQ(manifest.notesUrl, "https://n");
    EXPECT_EQ(manifest.blockedVersions, (std::vector<std::string>{"1.0", "1.1"}));
    EXPECT_EQ(manifest.blockedBuildNumbers, (std::vector<std::int64_t>{3, 4}));
}

TEST(UpdateManifest, TextRules) {
    // Names are trimmed and lower-cased before the aliases apply. An unknown one such as "FreeBSD"
    // is kept in lower case instead of being refused.
    const std::pair<const char*, const char*> platforms[] = {
        {" Mac ", "macos"}, {"DARWIN", "macos"}, {"osx", "macos"}, {"win", "windows"}, {"Win32", "windows"},
        {"win64", "windows"}, {"AppImage", "linux"}, {"FreeBSD", "freebsd"}, {"  ", ""},
    };
    for (const auto& [in, out] : platforms) EXPECT_EQ(normalizeUpdatePlatform(in), out) << in;

    // Each forbidden character becomes one underscore and dots stay, so "../../etc/passwd" turns
    // into a single name with no separators. A name that is only "." or ".." would still mean a
    // directory, so it gets the fallback name.
    const std::pair<const char*, const char*> names[] = {
        {" Zelvo.dmg ", "Zelvo.dmg"}, {"..", "zelvo-update"}, {".", "zelvo-update"}, {"   ", "zelvo-update"},
        {"../../etc/passwd", ".._.._etc_passwd"}, {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(sanitizeUpdateFileName(in), out) << in;

    // Only https passes, with scheme and file ending compared regardless of case and a query after
    // the path allowed. The appcast rule needs something below it: "/appcast/mac" counts,
    // "/appcast" alone does not.
    const std::pair<const char*, bool> manifests[] = {
        {"https://h/releases/latest.JSON", true}, {" HTTPS://h/desktop-update ", true},
        {"https://h/x/update-manifest?id=1", true}, {"https://h/appcast/mac", true},
        {"http://h/latest.json", false}, {"https://h/download", false}, {"https://h/appcast", false},
        {"file:///tmp/latest.json", false}, {"not a url", false},
    };
    for (const auto& [url, accepted] : manifests) EXPECT_EQ(isAcceptedUpdateManifestUrl(url), accepted) << url;
}

TEST(InstallerLaunchPlan, ByPlatformAndKind) {
    struct Case {
        const char* platform;
        const char* path;
        const char* format;
        std::optional<InstallerLaunchPlan> plan;  // none: unsupported
    };
    // The kind comes from the path's extension or, as for "/t/Z" with " PKG ", from the format
    // after trimming and lower-casing. Each platform has its own set of kinds: a dmg opens on
    // macos but not on linux, and an unknown platform is refused even with a known format. The
    // last plan field is true only for the AppImage, where the downloaded file is itself the
    // program.
    const Case cases[] = {
        {"macos", "/t/Z.dmg", "", InstallerLaunchPlan{"open", {"/t/Z.dmg"}, false}},
        {"macos", "/t/Z", " PKG ", InstallerLaunchPlan{"open", {"/t/Z"}, false}},
        {"macos", "/t/Z.zip", "", InstallerLaunchPlan{"open", {"/t/Z.zip"}, false}},
        {"macos", "/t/Z.exe", "", std::nullopt},
        {"macos", "/t/Z.", "", std::nullopt},
        {"windows", "/t/Z.msi", "", InstallerLaunchPlan{"msiexec.exe", {"/i", "/t/Z.msi"}, false}},
        {"windows", "/t/Z", "msix", InstallerLaunchPlan{"cmd.exe", {"/c", "start", "", "/t/Z"}, false}},
        {"linux", "/t/Z.AppImage", "", InstallerLaunchPlan{"/t/Z.AppImage", {}, true}},
        {"linux", "/t/z.tar.gz", "", InstallerLaunchPlan{"xdg-open", {"/t/z.tar.gz"}, false}},
        {"linux", "/t/z.dmg", "", std::nullopt},
        {"plan9", "/t/z.dmg", "dmg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.path + " " + c.format);
        if (c.plan) {
            EXPECT_EQ(installerLaunchPlan(c.platform, c.path, c.format), *c.plan);
        } else {
            EXPECT_THROW(installerLaunchPlan(c.platform, c.path, c.format), UnsupportedError);
        }
    }
    // The table above already demands that this input throws, so only the wording is compared
    // here: the platform's display name and the extension without its dot.
    try {
        installerLaunchPlan("macos", "/t/Z.exe", "");
    } catch (const UnsupportedError& e) {
        EXPECT_EQ(e.message(), "Unsupported macOS update artifact: exe.");
    }
}

TEST(UpdateSources, OnlyHttpsOnTheConfiguredHosts) {
    RuntimeSettings settings(UpdateSources::settingDefinitions());
    EXPECT_EQ(UpdateSources::from(settings).hosts, (std::vector<std::string>{"updates.zelvo.app"}));
    // Spaces, capitals and the trailing comma are all accepted; the cases below match both hosts
    // in lower case.
    settings.set("update_hosts", " Updates.Zelvo.App , cdn.zelvo.app,");
    const UpdateSources sources = UpdateSources::from(settings);
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.zelvo.app/latest.json", true}, {"HTTPS://CDN.zelvo.app:8443/z.dmg", true},
        {"http://updates.zelvo.app/latest.json", false}, {"https://updates.zelvo.app.evil.test/a.json", false},
        {"https://evil.test/updates.zelvo.app/a.json", false}, {"https://user@evil.test/a.json", false},
        {"updates.zelvo.app/latest.json", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(sources.allows(std::string(url)), allowed) << url;
    // An entry with a path is refused when the setting is written, before any UpdateSources is
    // built from it.
    EXPECT_THROW(settings.set("update_hosts", "updates.zelvo.app/path"), FormatError);
    settings.set("update_hosts", "");
    EXPECT_FALSE(UpdateSources::from(settings).allows(std::string("https://updates.zelvo.app/a.json")));
}

}  // namespace
}  // namespace zelvo
