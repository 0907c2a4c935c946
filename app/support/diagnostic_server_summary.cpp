/*
 * Builds server summaries from two JSON shapes, a stored record and a backend server entry, and
 * writes them in two others, one for storage and one for the report. Both readers need a non-blank
 * id and otherwise fill in what they find, so a missing or malformed field leaves just that field
 * empty. The storage form leaves out the endpoint and the report form shows it as a mere flag.
 * Times pass through the ISO 8601 scanner and formatter here, which share no state: text is first
 * cut into parts by syntax, and then the parts are checked for range and turned into a time point.
 */
#include "app/support/diagnostic_server_summary.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdio>

#include "app/routing/bypass_rule_checks.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::microseconds;

// The text form of any JSON value; missing and null give none.
std::optional<std::string> textForm(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    // A string must be taken as its content: dump() would wrap it in quotes. Other values use
    // their JSON text, so 7 becomes "7" and true becomes "true".
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    // find() on a value that is not an object gives end(), so such a value reads as a missing key.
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
        // Capped before the signed conversion: an unsigned value above INT64_MAX could otherwise
        // wrap to a negative number. The capped value then fails the range check below.
        value = it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX))
                                         : it->get<std::int64_t>();
    } else if (auto text = textForm(*it)) {
        // Reached by strings such as "443", but also by floats and booleans in their text form.
        // Null gives no text and so no port.
        value = parseLooseInteger(*text);
    }
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*value);
}

// The first "vnext" entry of each outbound tagged "proxy" whose "settings" is a map with a non-empty
// "vnext" list whose first element is a map, in order.
std::vector<const nlohmann::json*> proxyFirstServers(const nlohmann::json& config) {
    // The pointers refer into `config`, which must outlive the returned list and stay unchanged
    // while it is used.
    std::vector<const nlohmann::json*> servers;
    auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array()) return servers;
    for (const auto& outbound : *outbounds) {
        if (!outbound.is_object()) continue;
        auto tag = outbound.find("tag");
        // The type test has to come before get_ref, which throws when the value is not a string.
        if (tag == outbound.end() || !tag->is_string() || tag->get_ref<const std::string&>() != "proxy") continue;
        auto settings = outbound.find("settings");
        if (settings == outbound.end() || !settings->is_object()) continue;
        auto vnext = settings->find("vnext");
        // The empty() test guards front(), which is undefined on an empty array.
        if (vnext == settings->end() || !vnext->is_array() || vnext->empty() || !vnext->front().is_object()) continue;
        servers.push_back(&vnext->front());
    }
    return servers;
}

std::optional<std::string> nonEmptyTextAddress(const nlohmann::json& object) {
    auto it = object.find("address");
    // Unlike textOf, this takes strings only: a numeric address is not turned into text.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return nonEmptyTrimmed(it->get<std::string>());
}

// The first of the four spellings that is present and not null decides, even when it says false;
// later ones are then not looked at. Text is compared without case or outer blanks, so " Yes " and
// the number 1 count as true, while "on" counts as false.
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

// An absent part counts as 0, so "T10" means 10:00:00. Callers pass at most two digits, which
// keeps stoi within range.
int digits(const std::string& text) { return text.empty() ? 0 : std::stoi(text); }

}  // namespace

// Folds missing, empty and blank text into one case, so callers need to test only for a value.
std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmedText = trimmed(*text);
    if (trimmedText.empty()) return std::nullopt;
    return trimmedText;
}

namespace {

// The parts of an ISO 8601 date-time as written; empty where absent.
struct Iso8601Parts {
    std::string year, month, day, hour, minute, second, fraction, zoneSign, zoneHours, zoneMinutes;
    // Never set together with zoneSign. When neither is set, the text had no zone and is read as
    // local time.
    bool utc = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A scanner over the text, one pass, no recursion: stored and received texts may be long.
class Iso8601Scanner {
public:
    // Holds a view only: the text must outlive the scanner.
    explicit Iso8601Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool takeOneOf(std::string_view chars, char* taken = nullptr) {
        if (at_ < text_.size() && chars.find(text_[at_]) != std::string_view::npos) {
            if (taken) *taken = text_[at_];
            ++at_;
            return true;
        }
        return false;
    }
    // Exactly two digits into `out`; the position is kept when there are not two.
    bool takeTwoDigits(std::string& out) {
        if (at_ + 1 < text_.size() && isDigit(text_[at_]) && isDigit(text_[at_ + 1])) {
            out.assign(text_.substr(at_, 2));
            at_ += 2;
            return true;
        }
        return false;
    }
    // An optional `separator`, then two digits; nothing taken unless the digits are there.
    bool takeTwoDigitsAfter(char separator, std::string& out) {
        // The start is remembered because the separator may be taken before the digits turn out to
        // be missing. Going back leaves it unread, so "10:5" later fails the end-of-text test.
        const std::size_t start = at_;
        take(separator);
        if (takeTwoDigits(out)) return true;
        at_ = start;
        return false;
    }
    std::size_t digitRun() const {
        std::size_t end = at_;
        while (end < text_.size() && isDigit(text_[end])) ++end;
        return end - at_;
    }
    // `count` must not exceed what is left, as a digitRun() result does not; otherwise the
    // position would run past the end and atEnd() would stay false.
    std::string_view takeChars(std::size_t count) {
        const std::string_view taken = text_.substr(at_, count);
        at_ += count;
        return taken;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Everything after the year: "-MM-DD" (dashes optional), then optionally a time "Thh[:mm[:ss[.f]]]"
// (or a space for the T; colons optional), an optional space and a zone "Z", "+hh", "+hhmm" or
// "+hh:mm", to the end of the text.
bool scanAfterYear(Iso8601Scanner& s, Iso8601Parts& parts) {
    s.take('-');
    if (!s.takeTwoDigits(parts.month)) return false;
    s.take('-');
    if (!s.takeTwoDigits(parts.day)) return false;
    if (s.atEnd()) return true;
    if (!s.takeOneOf("T ") || !s.takeTwoDigits(parts.hour)) return false;
    // The chain stops at the first part that is missing, so seconds need minutes and a fraction
    // needs seconds. "T1030.5" leaves ".5" unread and is refused.
    if (s.takeTwoDigitsAfter(':', parts.minute) && s.takeTwoDigitsAfter(':', parts.second) && s.takeOneOf(".,")) {
        const std::size_t digits = s.digitRun();
        if (digits == 0) return false;
        parts.fraction.assign(s.takeChars(digits));
    }
    s.take(' ');
    char sign = 0;
    if (s.takeOneOf("zZ")) {
        parts.utc = true;
    } else if (s.takeOneOf("+-", &sign)) {
        parts.zoneSign.assign(1, sign);
        if (!s.takeTwoDigits(parts.zoneHours)) return false;
        // The result is ignored because zone minutes are optional: "+05" leaves them empty, which
        // counts as 0.
        s.takeTwoDigitsAfter(':', parts.zoneMinutes);
    }
    // Leftover characters refuse the whole text. scanIso8601 also relies on this to reject a wrong
    // year length.
    return s.atEnd();
}

std::optional<Iso8601Parts> scanIso8601(std::string_view text) {
    // The year has four to six digits, and the month may follow without a dash: the longest year that
    // leaves a valid rest is the one meant ("20250301" is 2025-03-01).
    const std::size_t signs = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    std::size_t yearDigits = 0;
    while (signs + yearDigits < text.size() && yearDigits < 6 && isDigit(text[signs + yearDigits])) ++yearDigits;
    // For "20250301" the six-digit try leaves "01", which has no day, and the five-digit try
    // leaves "301", month 30 with a single digit for the day. Four digits leave "0301", which
    // fits. Each try starts with fresh parts, so nothing from a failed one remains. Fewer than
    // four digits give no try at all.
    for (std::size_t length = yearDigits; length >= 4; --length) {
        Iso8601Parts parts;
        parts.year.assign(text.substr(0, signs + length));
        Iso8601Scanner rest(text.substr(signs + length));
        if (scanAfterYear(rest, parts)) return parts;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Clock::time_point> parseIso8601(std::string_view input) {
    // Date with or without dashes; time with or without colons; a fraction after "." or ","; a zone
    // "Z" or "+hh", "+hhmm", "+hh:mm", only after a time.
    const std::string text = trimmed(input);
    const std::optional<Iso8601Parts> parts = scanIso8601(text);
    if (!parts) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year(std::stoi(parts->year)), month(static_cast<unsigned>(digits(parts->month))),
                              day(static_cast<unsigned>(digits(parts->day)))};
    // The scanner checks only the digits; this refuses dates that do not exist, such as 02-30 or
    // month 13.
    if (!date.ok()) return std::nullopt;
    const int hour = digits(parts->hour), minute = digits(parts->minute), second = digits(parts->second);
    // Hour 24 and a leap second written as 60 are refused too.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Cut or padded to six digits so that the number reads as microseconds: "5" becomes "500000",
    // half a second, and "1234567" becomes "123456", without rounding. No fraction gives "000000".
    std::string fraction = parts->fraction.substr(0, 6);
    fraction.resize(6, '0');
    const microseconds sinceMidnight = hours(hour) + minutes(minute) + seconds(second) + microseconds(std::stoi(fraction));

    // A time point holds about 292 years either side of 1970: a time outside that range is refused
    // here, in whole seconds, before it is converted and would wrap around.
    const auto fits = [](sys_seconds whole) {
        // The one-second margin at each end leaves room for the fraction of a second, which is
        // added after this check.
        return whole >= floor<seconds>(Clock::time_point::min()) + seconds(1) &&
               whole < floor<seconds>(Clock::time_point::max()) - seconds(1);
    };
    const microseconds fractionOfSecond = sinceMidnight % seconds(1);
    const bool utc = parts->utc;
    const bool offset = !parts->zoneSign.empty();
    if (utc || offset) {
        sys_seconds whole = sys_days(date) + floor<seconds>(sinceMidnight);
        if (offset) {
            const int offsetHours = digits(parts->zoneHours), offsetMinutes = digits(parts->zoneMinutes);
            if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
            const minutes shift = hours(offsetHours) + minutes(offsetMinutes);
            // The written time is ahead of UTC for "+", so the offset is subtracted:
            // 2025-03-01T01:30+02:00 is 2025-02-28T23:30 in UTC. The date may change, which is why
            // the shift is applied to the full time and not to the hour.
            whole = parts->zoneSign == "+" ? whole - shift : whole + shift;
        }
        if (!fits(whole)) return std::nullopt;
        return Clock::time_point(whole) + fractionOfSecond;
    }
    // No zone: a local time of this machine.
    const QDateTime local(QDate(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                                static_cast<int>(unsigned(date.day()))),
                          QTime(hour, minute, second), Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    const sys_seconds whole{seconds(local.toSecsSinceEpoch())};
    if (!fits(whole)) return std::nullopt;
    return Clock::time_point(whole) + fractionOfSecond;
}

std::string formatIso8601Utc(Clock::time_point time) {
    using namespace std::chrono;
    // floor, not a cast that rounds toward zero, keeps the time of day from going negative before
    // 1970: one microsecond before the epoch becomes 1969-12-31T23:59:59.999999Z.
    const auto micros = floor<microseconds>(time);
    const auto dayStart = floor<days>(micros);
    const year_month_day date{dayStart};
    const hh_mm_ss<microseconds> clock{micros - dayStart};
    const int y = static_cast<int>(date.year());
    const long long fraction = clock.subseconds().count();
    char buffer[64];
    // Years outside 0 to 9999 get a sign and six digits, a form that scanIso8601 reads back. The
    // longest result has 30 characters, well within the buffer.
    const char* yearFormat = (y >= 0 && y <= 9999) ? "%04d" : (y < 0 ? "-%06d" : "+%06d");
    int n = std::snprintf(buffer, sizeof buffer, yearFormat, y < 0 ? -y : y);
    n += std::snprintf(buffer + n, sizeof buffer - n, "-%02u-%02uT%02d:%02d:%02d.%03lld", unsigned(date.month()),
                       unsigned(date.day()), static_cast<int>(clock.hours().count()),
                       static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                       fraction / 1000);
    // Microseconds appear only when they are not zero: 500000 is written as ".500" and 123456 as
    // ".123456". Anything finer was dropped by the floor above.
    if (fraction % 1000 != 0) n += std::snprintf(buffer + n, sizeof buffer - n, "%03lld", fraction % 1000);
    std::snprintf(buffer + n, sizeof buffer - n, "Z");
    return buffer;
}

// Reads what toStoredJson writes. The endpoint and the diagnostic flag are not part of that form
// and keep their defaults.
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
    // A time that cannot be parsed leaves the field empty; the rest of the record is still used.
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
    // The fallbacks fill gaps in a sparse entry: with only the name "Berlin" and the code "de1"
    // besides the id, region and label become "Berlin" and country becomes "de1".
    summary.region = region ? region : name ? name : summary.code;
    summary.country = country ? country : summary.code;
    summary.displayLabel = name ? name : summary.code;

    if (auto config = entry.find("config"); config != entry.end() && config->is_object()) {
        const auto servers = proxyFirstServers(*config);
        // Address and port are searched for separately, first in the config itself and then in the
        // proxy servers in order. A config that has an address but no port keeps its address and
        // takes the first port found among those servers.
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

// Blank fields are left out instead of written as empty or null. This holds for the id too, and
// fromStoredJson would refuse a record without one.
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
    // Written as held, without the blank test the optional texts get, so the key is present in
    // each report entry.
    out["id"] = id;
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (auto text = nonEmptyTrimmed(value)) out[key] = *text;
    };
    put("code", code);
    put("region", region);
    put("country", country);
    // The label and the endpoint appear only as flags, so their text does not reach the report. An
    // endpoint counts as present only with both address and port.
    out["displayLabelPresent"] = displayLabel.has_value() && !displayLabel->empty();
    out["endpointPresent"] = endpointAddress.has_value() && !endpointAddress->empty() && endpointPort.has_value();
    out["diagnosticCapable"] = diagnosticCapable;
    if (lastConnectedAt) out["lastConnectedAt"] = formatIso8601Utc(*lastConnectedAt);
    return out;
}

// An empty change keeps the present value, so a field cannot be cleared this way. The id and the
// last connection time carry over unchanged.
DiagnosticServerSummary DiagnosticServerSummary::copyWith(const Changes& changes) const {
    DiagnosticServerSummary copy = *this;
    if (changes.code) copy.code = changes.code;
    if (changes.region) copy.region = changes.region;
    if (changes.country) copy.country = changes.country;
    if (changes.displayLabel) copy.displayLabel = changes.displayLabel;
    if (changes.endpointAddress) copy.endpointAddress = changes.endpointAddress;
    if (changes.endpointPort) copy.endpointPort = changes.endpointPort;
    // Taken over without a test, unlike the fields above: the copy gets the value in `changes`,
    // whatever this summary held.
    copy.diagnosticCapable = changes.diagnosticCapable;
    return copy;
}

}  // namespace zelvo
