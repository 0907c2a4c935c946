/*
 * Cleans, checks and exports the user's routing choices. normalizedFor silently drops bad entries,
 * whereas validate throws at the first one. toNativePolicy works on the normalised copy, so
 * unnormalised lists do not reach the native side.
 */
#include "app/routing/app_bypass_rules.h"

#include <algorithm>

#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace {

bool isCountryCode(const std::string& code) {
    return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

AppBypassRules AppBypassRules::normalizedFor(AppBypassPlatform platform) const {
    AppBypassRules out;
    for (const auto& country : bypassCountries) {
        // " DE " becomes "de" and is kept, while "deu" fails the length check and is skipped. Of
        // repeated codes the first one keeps its place.
        const std::string code = toLowerAscii(trim(country));
        if (!isCountryCode(code)) continue;
        if (std::find(out.bypassCountries.begin(), out.bypassCountries.end(), code) == out.bypassCountries.end())
            out.bypassCountries.push_back(code);
    }
    out.bypassDomains = normalizeRuleList(bypassDomains, isValidBypassDomainRule);
    out.bypassIpRules = normalizeRuleList(bypassIpRules, isValidBypassIpRule);
    out.apps = normalizeAppIds(platform, apps);
    // Tests the cleaned list, not the original: if every identifier was dropped, the mode goes off
    // too. The countries, domains and IP rules are kept either way.
    out.mode = out.apps.empty() ? AppBypassMode::disabled : mode;
    return out;
}

void AppBypassRules::validate() const {
    for (const auto& app : apps) {
        if (!isValidAppId(AppBypassPlatform::macos, app))
            throw FormatError("Invalid app identifier for " + appBypassPlatformText(AppBypassPlatform::macos) + ": " +
                              app);
    }
    for (const auto& rule : bypassIpRules) {
        if (!isValidBypassIpRule(rule)) throw FormatError("Invalid IP/CIDR rule: " + rule);
    }
    for (const auto& rule : bypassDomains) {
        if (!isValidBypassDomainRule(rule)) throw FormatError("Invalid domain rule: " + rule);
    }
}

// Both tests are needed, because rules that were not normalised can have a mode but no
// applications.
bool AppBypassRules::isEnabled() const { return mode != AppBypassMode::disabled && !apps.empty(); }

EncodableMap AppBypassRules::toNativePolicy() const {
    const AppBypassRules rules = normalizedFor(AppBypassPlatform::macos);
    AppBypassSupport::supportsMode(rules.mode);
    EncodableList apps;
    for (const auto& app : rules.apps) apps.emplace_back(app);
    EncodableMap policy;
    policy.set("enabled", rules.isEnabled());
    policy.set("mode", appBypassModeName(rules.mode));
    policy.set("apps", std::move(apps));
    return policy;
}

}  // namespace zelvo
