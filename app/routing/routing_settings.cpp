/*
 * Defines the stored rows for the per-application mode, the four text lists and the country set.
 * The lists share one builder that hands normalizeStringList to the row, while the countries get
 * their own conversions between a vector and one comma-joined text. The mode is passed through its
 * enum and back, so what comes out is one of the enum's own names.
 */
#include "app/routing/routing_settings.h"

#include <QString>
#include <algorithm>

#include "app/routing/app_bypass_mode.h"
#include "app/routing/bypass_rule_checks.h"

namespace zelvo {
namespace {

using Strings = std::vector<std::string>;

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

void addUnique(Strings& members, std::string value) {
    if (std::find(members.begin(), members.end(), value) == members.end()) members.push_back(std::move(value));
}

StoredSetting<Strings> normalisedList(const char* key) {
    return StoredSetting<Strings>::plain(key, {}, [](const Strings& list) { return normalizeStringList(list); });
}

StoredSetting<Strings> countriesRow() {
    StoredSetting<Strings> row;
    row.key = "bypass_countries";
    row.form = StoredForm::text;
    row.decode = [](const StoredValue& stored) -> std::optional<Strings> {
        const std::string& text = std::get<std::string>(stored);
        Strings countries;
        // Without this return the loop would yield one empty member for an empty text instead of
        // an empty set.
        if (text.empty()) return countries;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            // "de, fr,de" is cut into "de", " fr" and "de", so the set becomes {de, fr}; in
            // "de,,fr" the middle part stays as an empty member.
            addUnique(countries,
                      trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            // Tested after the part is added, so the text behind the last comma still counts.
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return countries;
    };
    // Members are joined as given, without trimming: {de, fr, de} becomes "de,fr".
    row.encode = [](const Strings& countries) -> std::optional<StoredValue> {
        Strings members;
        for (const auto& country : countries) addUnique(members, country);
        std::string joined;
        for (std::size_t i = 0; i < members.size(); ++i) joined += (i ? "," : "") + members[i];
        return StoredValue(joined);
    };
    return row;
}

}  // namespace

const StoredSetting<std::string> RoutingSettings::appBypassMode = StoredSetting<std::string>::plain(
    "app_bypass_mode", appBypassModeName(AppBypassMode::disabled),
    [](const std::string& mode) { return appBypassModeName(appBypassModeFromName(mode)); });
const StoredSetting<Strings> RoutingSettings::excludedApps = normalisedList("excluded_apps");
const StoredSetting<Strings> RoutingSettings::bypassServiceIds = normalisedList("bypass_service_ids");
const StoredSetting<Strings> RoutingSettings::bypassIpRules = normalisedList("bypass_ip_rules");
const StoredSetting<Strings> RoutingSettings::bypassDomains = normalisedList("bypass_domains");
const StoredSetting<Strings> RoutingSettings::bypassCountries = countriesRow();

}  // namespace zelvo
