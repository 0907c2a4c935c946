#include "app/support/diagnostic_server_summary.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdio>
#include <regex>

#include "app/routing/bypass_rule_checks.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::microseconds;

// The text form of any JSON value; missing and null give none.
std::optional<std::string> textForm(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return textForm(*it);
}

std::optional<std::string> trimmedTextOf(const nlohmann::json& object, const char* key) {
    return nonEmptyTrimmed(textOf(object, key));
}

// A port: an integer above 0, or a text that reads as one.
std::optional<int> portOf(const nlohmann::json& object) {
    auto it = object.find("port");
    if (it == object.end()) return std::nullopt;
    std::optional<std::int64_t> value;
    if (it->is_number_integer()) {
        value = it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX))
                                         : it->get<std::int64_t>();
    } else if (auto text = textForm(*it)) {
        value = parseLooseInteger(*text);
    }
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*value);
}

// The first "vnext" entry of each outbound tagged "proxy" whose "settings" is a map with a non-empty
// "vnext" list whose first element is a map, in order.
std::vector<const nlohmann::json*> proxyFirstServers(const nlohmann::json& config) {
    std::vector<const nlohmann::json*> servers;
    auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array()) return servers;
    for (const auto& outbound : *outbounds) {
        if (!outbound.is_object()) continue;
        auto tag = outbound.find("tag");
        if (tag == outbound.end() || !tag->is_string() || tag->get_ref<const std::string&>() != "proxy") continue;
        auto settings = outbound.find("settings");
        if (settings == outbound.end() || !settings->is_object()) continue;
        auto vnext = settings->find("vnext");
        if (vnext == settings->end() || !vnext->is_array() || vnext->empty() || !vnext->front().is_object()) continue;
        servers.push_back(&vnext->front());
    }
    return servers;
}

std::optional<std::string> nonEmptyTextAddress(const nlohmann::json& object) {
    auto it = object.find("address");
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return nonEmptyTrimmed(it->get<std::string>());
}

bool diagnosticFlag(const nlohmann::json& entry) {
    for (const char* key : {"diagnosticCapable", "diagnostic_capable", "diagnosticsEnabled", "diagnostics_enabled"}) {
        auto it = entry.find(key);
        if (it == entry.end() || it->is_null()) continue;
        if (it->is_boolean()) return it->get<bool>();
        const std::string text = toLowerAscii(trim(*textForm(*it)));
        return text == "true" || text == "1" || text == "yes";
    }
    return false;
}

int digits(const std::string& text) { return text.empty() ? 0 : std::stoi(text); }

}  // namespace

std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmedText = trimmed(*text);
    if (trimmedText.empty()) return std::nullopt;
    return trimmedText;
}

std::optional<Clock::time_point> parseIso8601(std::string_view input) {
    // Date with or without dashes; time with or without colons; a fraction after "." or ","; a zone
    // "Z" or "+hh", "+hhmm", "+hh:mm", only after a time.
    static const std::regex form(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)? ?(?:([zZ])|([-+])(\d\d)(?::?(\d\d))?)?)?$)");
    const std::string text = trimmed(input);
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year(std::stoi(m[1].str())), month(static_cast<unsigned>(digits(m[2]))),
                              day(static_cast<unsigned>(digits(m[3])))};
    if (!date.ok()) return std::nullopt;
    const int hour = digits(m[4]), minute = digits(m[5]), second = digits(m[6]);
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::string fraction = m[7].str().substr(0, 6);
    fraction.resize(6, '0');
    const microseconds sinceMidnight = hours(hour) + minutes(minute) + seconds(second) + microseconds(std::stoi(fraction));

    const bool utc = m[8].matched;
    const bool offset = m[9].matched;
    if (utc || offset) {
        Clock::time_point time = sys_days(date) + sinceMidnight;
        if (offset) {
            const int offsetHours = digits(m[10]), offsetMinutes = digits(m[11]);
            if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
            const minutes shift = hours(offsetHours) + minutes(offsetMinutes);
            time = m[9].str() == "+" ? time - shift : time + shift;
        }
        return time;
    }
    // No zone: a local time of this machine.
    const QDateTime local(QDate(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                                static_cast<int>(unsigned(date.day()))),
                          QTime(hour, minute, second), Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    return Clock::time_point(milliseconds(local.toMSecsSinceEpoch())) + (sinceMidnight % seconds(1));
}

std::string formatIso8601Utc(Clock::time_point time) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(time);
    const auto dayStart = floor<days>(micros);
    const year_month_day date{dayStart};
    const hh_mm_ss<microseconds> clock{micros - dayStart};
    const int y = static_cast<int>(date.year());
    const long long fraction = clock.subseconds().count();
    char buffer[64];
    const char* yearFormat = (y >= 0 && y <= 9999) ? "%04d" : (y < 0 ? "-%06d" : "+%06d");
    int n = std::snprintf(buffer, sizeof buffer, yearFormat, y < 0 ? -y : y);
    n += std::snprintf(buffer + n, sizeof buffer - n, "-%02u-%02uT%02d:%02d:%02d.%03lld", unsigned(date.month()),
                       unsigned(date.day()), static_cast<int>(clock.hours().count()),
                       static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                       fraction / 1000);
    if (fraction % 1000 != 0) n += std::snprintf(buffer + n, sizeof buffer - n, "%03lld", fraction % 1000);
    std::snprintf(buffer + n, sizeof buffer - n, "Z");
    return buffer;
}

std::optional<DiagnosticServerSummary> DiagnosticServerSummary::fromStoredJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = trimmedTextOf(object, "id");
    if (!id) return std::nullopt;
    DiagnosticServerSummary summary;
    summary.id = *id;
    summary.code = trimmedTextOf(object, "code");
    summary.region = trimmedTextOf(object, "region");
    summary.country = trimmedTextOf(object, "country");
    summary.displayLabel = trimmedTextOf(object, "displayLabel");
    if (auto time = textOf(object, "lastConnectedAt")) summary.lastConnectedAt = parseIso8601(*time);
    return summary;
}

std::optional<DiagnosticServerSummary> DiagnosticServerSummary::fromServerMap(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto id = trimmedTextOf(entry, "id");
    if (!id) return std::nullopt;
    DiagnosticServerSummary summary;
    summary.id = *id;
    summary.code = trimmedTextOf(entry, "code");
    const auto name = trimmedTextOf(entry, "name");
    const auto region = trimmedTextOf(entry, "region");
    const auto country = trimmedTextOf(entry, "country");
    summary.region = region ? region : name ? name : summary.code;
    summary.country = country ? country : summary.code;
    summary.displayLabel = name ? name : summary.code;

    if (auto config = entry.find("config"); config != entry.end() && config->is_object()) {
        const auto servers = proxyFirstServers(*config);
        summary.endpointAddress = nonEmptyTextAddress(*config);
        for (auto it = servers.begin(); !summary.endpointAddress && it != servers.end(); ++it)
            summary.endpointAddress = nonEmptyTextAddress(**it);
        summary.endpointPort = portOf(*config);
        for (auto it = servers.begin(); !summary.endpointPort && it != servers.end(); ++it)
            summary.endpointPort = portOf(**it);
    }
    summary.diagnosticCapable = diagnosticFlag(entry);
    return summary;
}

nlohmann::ordered_json DiagnosticServerSummary::toStoredJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (auto text = nonEmptyTrimmed(value)) out[key] = *text;
    };
    put("id", id);
    put("code", code);
    put("region", region);
    put("country", country);
    put("displayLabel", displayLabel);
    if (lastConnectedAt) out["lastConnectedAt"] = formatIso8601Utc(*lastConnectedAt);
    return out;
}

nlohmann::ordered_json DiagnosticServerSummary::toReportJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = id;
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (auto text = nonEmptyTrimmed(value)) out[key] = *text;
    };
    put("code", code);
    put("region", region);
    put("country", country);
    out["displayLabelPresent"] = displayLabel.has_value() && !displayLabel->empty();
    out["endpointPresent"] = endpointAddress.has_value() && !endpointAddress->empty() && endpointPort.has_value();
    out["diagnosticCapable"] = diagnosticCapable;
    if (lastConnectedAt) out["lastConnectedAt"] = formatIso8601Utc(*lastConnectedAt);
    return out;
}

DiagnosticServerSummary DiagnosticServerSummary::copyWith(const Changes& changes) const {
    DiagnosticServerSummary copy = *this;
    if (changes.code) copy.code = changes.code;
    if (changes.region) copy.region = changes.region;
    if (changes.country) copy.country = changes.country;
    if (changes.displayLabel) copy.displayLabel = changes.displayLabel;
    if (changes.endpointAddress) copy.endpointAddress = changes.endpointAddress;
    if (changes.endpointPort) copy.endpointPort = changes.endpointPort;
    copy.diagnosticCapable = changes.diagnosticCapable;
    return copy;
}

}  // namespace zelvo
