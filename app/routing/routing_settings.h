// The user's routing choices as stored in the preferences: their keys, stored forms and the
// normalising of writes. Stored names and forms are fixed: existing installations rely on them.
#pragma once

#include <string>
#include <vector>

#include "app/shell/settings/stored_setting.h"

namespace zelvo {

struct RoutingSettings {
    // Per-application routing mode: read as stored ("disabled" when absent); a value that is not
    // exactly one of the three mode names is written as "disabled".
    static const StoredSetting<std::string> appBypassMode;
    // Text lists: absent reads as empty; writes are trimmed, blanks and case-insensitive duplicates
    // dropped, first spelling and order kept.
    static const StoredSetting<std::vector<std::string>> excludedApps;
    static const StoredSetting<std::vector<std::string>> bypassServiceIds;
    static const StoredSetting<std::vector<std::string>> bypassIpRules;
    static const StoredSetting<std::vector<std::string>> bypassDomains;
    // Country codes stored as one ","-joined text. A set kept in insertion order: reading trims each
    // part and keeps empty parts, repeats count once; saving joins the members in order (an exact
    // repeat once) and writes the empty text for an empty set.
    static const StoredSetting<std::vector<std::string>> bypassCountries;
};

}  // namespace zelvo
