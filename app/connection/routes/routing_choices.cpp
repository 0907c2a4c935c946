/*
 * Derives usable rule lists from the stored routing choices. Service ids are matched against the
 * built-in catalogue, the entries of the matching services are appended to the user's own rules,
 * and the joined list is normalised for macOS. The per-app rules take a separate path that carries
 * just the mode and the applications. Nothing is cached, so a changed choice shows at the next
 * call.
 */
#include "app/connection/routes/routing_choices.h"

#include <algorithm>

#include "app/routing/bypass_rule_checks.h"
#include "app/routing/bypass_service.h"

namespace zelvo {

namespace {

// The services' entries in catalogue order, each exact entry once.
std::vector<std::string> selectedEntries(const std::vector<std::string>& storedIds,
                                         std::vector<std::string> BypassService::*field) {
    std::vector<std::string> out;
    for (const auto& id : selectedBypassServiceIds(storedIds)) {
        // The lookup result is used unchecked because the ids come from the catalogue itself. The
        // member pointer lets one loop serve both domains and address blocks.
        for (const auto& entry : findBypassService(id)->*field) {
            if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> mergeUniqueRules(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    // The first list stands in front so that its spelling wins: "Example.com" there and
    // "example.com" in the second leave "Example.com".
    return normalizeStringList(all);
}

std::vector<std::string> selectedBypassServiceIds(const std::vector<std::string>& storedIds) {
    std::vector<std::string> wanted;
    for (const auto& id : storedIds) wanted.push_back(toLowerAscii(trim(id)));
    std::vector<std::string> out;
    // Walking the catalogue instead of the stored ids gives its order, and an id stored twice
    // still selects its service once.
    for (const auto& service : builtInBypassServices()) {
        if (std::find(wanted.begin(), wanted.end(), service.id) != wanted.end()) out.push_back(service.id);
    }
    return out;
}

std::vector<std::string> normalizedBypassServiceIds(const std::vector<std::string>& storedIds) {
    std::vector<std::string> out;
    for (const auto& stored : storedIds) {
        std::string id = toLowerAscii(trim(stored));
        // Unknown ids are dropped along with repeats. If x and y name services, " X", "y", "x"
        // gives "x", "y".
        if (!findBypassService(id) || std::find(out.begin(), out.end(), id) != out.end()) continue;
        out.push_back(std::move(id));
    }
    return out;
}

std::vector<std::string> effectiveBypassDomains(const RoutingChoices& choices) {
    // The other fields keep their defaults, since only the domains are read from the normalised
    // result.
    AppBypassRules rules;
    rules.bypassDomains =
        mergeUniqueRules(choices.bypassDomains, selectedEntries(choices.bypassServiceIds, &BypassService::domains));
    return rules.normalizedFor(AppBypassPlatform::macos).bypassDomains;
}

std::vector<std::string> effectiveBypassIpRules(const RoutingChoices& choices) {
    AppBypassRules rules;
    rules.bypassIpRules =
        mergeUniqueRules(choices.bypassIpRules, selectedEntries(choices.bypassServiceIds, &BypassService::cidrs));
    return rules.normalizedFor(AppBypassPlatform::macos).bypassIpRules;
}

AppBypassRules loadAppRoutingRules(const RoutingChoices& choices) {
    AppBypassRules rules;
    rules.mode = appBypassModeFromName(choices.appBypassMode);
    rules.apps = choices.excludedApps;
    AppBypassRules normalized = rules.normalizedFor(AppBypassPlatform::macos);
    // Validation looks at the normalised copy, the same one that is returned, and not at the
    // stored values.
    normalized.validate();
    return normalized;
}

}  // namespace zelvo
