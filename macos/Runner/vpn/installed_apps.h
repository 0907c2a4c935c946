// The installed applications and their icons, as the channel "zelvo_vpn/macos" serves them
// (listInstalledApps, loadInstalledAppIcon).
//
// A listing walks the application folders (hidden items skipped, bundles never entered); only when
// they yield nothing does it ask the search tool, and only when that yields nothing too does it take
// the running applications. Each identifier is listed once (the first copy found), the program's own
// bundle and the packet-tunnel extension never; user applications come before system ones, then by
// name. Icons are drawn on the main thread into a 48 x 48 RGBA PNG at a pixel ratio of 1; a caller on
// another thread waits for the drawing at most `iconWait` and gets none after it.
//
// The object is a small value over shared sources: a job copies it onto its worker thread, so a job
// never depends on the channel that started it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/channels/encodable_value.h"
#include "macos/system/applications/application_bundles.h"
#include "macos/system/core/system_log.h"

namespace zelvo {

class InstalledApps {
public:
    // The packet-tunnel extension's bundle, never listed.
    static constexpr const char* kPacketTunnelBundleIdentifier = "com.quennaford.zelvo.vpn";
    static constexpr const char* kSpotlightQuery = "kMDItemContentTypeTree == \"com.apple.application-bundle\"";
    static constexpr int kIconSize = 48;

    InstalledApps(std::shared_ptr<const system::InstalledApplicationSources> sources, system::SystemLog logger,
                  std::chrono::milliseconds iconWait = std::chrono::seconds(6));

    // The whole listing, sorted; any thread. With `includeIcon` every entry carries its icon when one
    // could be drawn.
    EncodableList list(bool includeIcon) const;
    // Appends the entry of the bundle at `path` unless it is no bundle, has no identifier, was seen or
    // is excluded.
    void appendApp(const std::string& path, bool includeIcon, std::set<std::string>& seen, EncodableList& apps) const;
    // The bundle paths the search tool prints, in its order; empty on any failure.
    std::vector<std::string> spotlightApplicationURLs() const;
    // The bundle an icon request names: `path` when it ends in ".app" and exists, else the application
    // registered for `bundleId`. Both are trimmed first.
    std::optional<std::string> locateBundle(const std::optional<std::string>& path,
                                            const std::optional<std::string>& bundleId) const;
    // The icon text of the bundle at `path`, or none. Any thread.
    std::optional<std::string> iconBase64(const std::string& path) const;

    // A stable sort: user applications before system ones, then names compared case-insensitively in
    // the user's language.
    static void sortEntries(EncodableList& apps);

private:
    std::optional<std::string> renderIcon(const std::string& path) const;

    std::shared_ptr<const system::InstalledApplicationSources> sources_;
    system::SystemLog logger_;
    std::chrono::milliseconds iconWait_;
};

}  // namespace zelvo
