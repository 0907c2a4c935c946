// Where update manifests and installers may come from: https addresses on the update hosts named in
// the run-time settings, verified against the given trust roots (or the system's).
//
//   update_hosts             comma-separated host names ("updates.zelvo.app"); empty allows none
//   update_trust_roots_file  PEM file of the roots that verify those hosts; empty uses the system's
//
// The manifest is not signed, so these hosts are what decides which installer may be opened; a
// manifest or an installer address elsewhere is refused before anything is fetched.
#pragma once

#include <string>
#include <vector>

#include "engine/core/settings.h"

class QUrl;

namespace zelvo {

struct UpdateSources {
    std::vector<std::string> hosts;  // lower-cased
    std::string trustRootsPem;       // empty: the system's roots

    static const SettingDefinitions& settingDefinitions();
    static UpdateSources from(const RuntimeSettings& settings);

    // The address (trimmed) parses, is https and names one of the hosts (compared case-insensitively).
    bool allows(const std::string& url) const;
    bool allows(const QUrl& url) const;
};

}  // namespace zelvo
