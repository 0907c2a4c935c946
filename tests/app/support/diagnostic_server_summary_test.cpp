/*
 * Checks how a diagnostic server record is read from stored JSON and from a backend list entry,
 * written back to JSON, and merged with newer details. The two readers share the rule that an
 * entry without a usable id gives no record, while other unusable values only leave their own
 * field empty. Times are checked in both directions, as the text that is written and as the ISO
 * 8601 forms that parseIso8601 accepts or refuses. The cases are pure value conversions, so they
 * need neither a backend nor an event loop.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "app/support/diagnostic_server_summary.h"

namespace zelvo {
namespace {

using json = nlohmann::json;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using TimePoint = std::chrono::system_clock::time_point;

// 2025-03-01T08:30:05Z
const TimePoint kMarch1 = TimePoint(std::chrono::seconds(1740817805));

TEST(DiagnosticServerSummaryTest, FromStoredJsonReadsTextFormsTrimmed) {
    // Mixes the kinds of value a stored field may hold: the number 42 and the boolean true become
    // text, "  de " is trimmed, and an empty string or null counts as absent. The endpoint and the
    // capability are given on purpose, to show that they are ignored.
    auto s = DiagnosticServerSummary::fromStoredJson(json::parse(
        R"({"id": 42, "code": "  de ", "region": "", "country": true, "displayLabel": null,
            "lastConnectedAt": "2024-05-01T14:30:00+02:00", "endpointAddress": "1.2.3.4", "diagnosticCapable": true})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "42");
    EXPECT_EQ(s->code, "de");
    EXPECT_EQ(s->region, std::nullopt);
    EXPECT_EQ(s->country, "true");
    EXPECT_EQ(s->displayLabel, std::nullopt);
    EXPECT_EQ(s->lastConnectedAt, TimePoint(milliseconds(1714566600000)));  // 12:30 UTC
    // The stored form has no endpoint and is never diagnostic-capable.
    EXPECT_EQ(s->endpointAddress, std::nullopt);
    EXPECT_FALSE(s->diagnosticCapable);
}

TEST(DiagnosticServerSummaryTest, FromStoredJsonTable) {
    struct Case {
        const char* stored;
        std::optional<std::string> id;
        std::optional<TimePoint> lastConnectedAt;
    };
    // An unusable id loses the whole record, but an unusable time loses only the time: "yesterday"
    // and the number 12345 both leave a record with id "a" and no last connection. A JSON array
    // instead of an object gives no record and does not throw.
    const std::vector<Case> cases = {
        {R"({"id":"a"})", "a", std::nullopt},
        {R"({"id":" a "})", "a", std::nullopt},
        {R"({"id":""})", std::nullopt, std::nullopt},
        {R"({"id":null})", std::nullopt, std::nullopt},
        {R"({"code":"de"})", std::nullopt, std::nullopt},
        {R"({"id":"a","lastConnectedAt":"yesterday"})", "a", std::nullopt},
        {R"({"id":"a","lastConnectedAt":12345})", "a", std::nullopt},
        {R"({"id":"a","lastConnectedAt":"2024-05-01T12:30:00.123Z"})", "a", TimePoint(milliseconds(1714566600123))},
        {R"([1])", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto s = DiagnosticServerSummary::fromStoredJson(json::parse(c.stored));
        // Compares presence first, so a wrongly accepted or refused record fails here, and the
        // fields are read only when there is a record.
        EXPECT_EQ(s.has_value(), c.id.has_value());
        if (s) {
            EXPECT_EQ(s->id, *c.id);
            EXPECT_EQ(s->lastConnectedAt, c.lastConnectedAt);
        }
    }
}

TEST(DiagnosticServerSummaryTest, StoredFormLeavesOutEmptyTextsAndKeepsKeyOrder) {
    DiagnosticServerSummary s;
    s.id = " x ";
    s.code = "  ";
    s.country = "nl";
    s.displayLabel = "Amsterdam";
    // Comparing the dumped text checks the key order too, which comparing JSON objects might not.
    // The id is trimmed to "x", the blank code is left out like the unset region, and an unset
    // time writes no key.
    EXPECT_EQ(s.toStoredJson().dump(), R"({"id":"x","country":"nl","displayLabel":"Amsterdam"})");
}

TEST(DiagnosticServerSummaryTest, TimesKeepMicrosecondsAndReadEveryIsoForm) {
    // Written: milliseconds always, microseconds only when not zero.
    const struct {
        // The table relies on a system clock that counts nanoseconds: the row with 250731999 ns
        // would not convert implicitly to a coarser time point. That row is written as .250731, so
        // the last three digits are cut and not rounded up to .250732.
        TimePoint time;
        const char* written;
    } writes[] = {
        {kMarch1 + microseconds(250731), "2025-03-01T08:30:05.250731Z"},
        {kMarch1 + microseconds(250000), "2025-03-01T08:30:05.250Z"},
        {kMarch1, "2025-03-01T08:30:05.000Z"},
        {kMarch1 + microseconds(1), "2025-03-01T08:30:05.000001Z"},
        {kMarch1 + std::chrono::nanoseconds(250731999), "2025-03-01T08:30:05.250731Z"},
        {TimePoint(std::chrono::seconds(-1)), "1969-12-31T23:59:59.000Z"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.written);
        DiagnosticServerSummary s;
        s.id = "1402";
        s.lastConnectedAt = w.time;
        const auto stored = s.toStoredJson();
        EXPECT_EQ(stored["lastConnectedAt"], w.written);
        // What is written reads back to the microsecond.
        const auto back = DiagnosticServerSummary::fromStoredJson(json::parse(stored.dump()));
        ASSERT_TRUE(back);
        // The written form has no digits below a microsecond, so the expected time is cut in the
        // same way. For 250731999 ns the value read back is 250731 µs after the full second.
        EXPECT_EQ(back->lastConnectedAt, std::chrono::floor<microseconds>(w.time));
    }

    // An empty time means the text must be refused. Offsets are subtracted to reach UTC, so
    // 10:30:05+02:00 and 03:30:05-05 are both 08:30:05Z. A comma may start the fraction, and
    // digits after the sixth are dropped. Separators may be mixed, but a fraction without digits,
    // a fraction on the minutes, an hour of 24 or a day the month does not have is refused.
    const struct {
        const char* text;
        std::optional<TimePoint> time;
    } reads[] = {
        {"20250301T083005Z", kMarch1},
        {"20250301T083005.250731Z", kMarch1 + microseconds(250731)},
        {"2025-03-01T08:30:05Z", kMarch1},
        {"2025-03-01 08:30:05.25z", kMarch1 + microseconds(250000)},
        {"2025-03-01T08:30:05,250731999Z", kMarch1 + microseconds(250731)},
        {"2025-03-01T10:30:05+02:00", kMarch1},
        {"2025-03-01T10:30:05+0200", kMarch1},
        {"2025-03-01T03:30:05-05", kMarch1},
        {"2025-03-01T08:30Z", kMarch1 - std::chrono::seconds(5)},
        {"2025-03-01T00:00:00Z", TimePoint(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1))},
        {" 2025-03-01T08:30:05Z ", kMarch1},
        {"2025-02-29T08:30:05Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-13-01T08:30:05Z", std::nullopt},
        {"2025-03-01T08:30:05+25:00", std::nullopt},
        {"2025-03-01T08:30:05ZZ", std::nullopt},
        {"20250301083005", std::nullopt},
        {"yesterday", std::nullopt},
        {"2025-0301T08:30:05 Z", kMarch1},
        {"+002025-03-01T08:30:05Z", kMarch1},
        {"2025-03-01T08:30:05.Z", std::nullopt},
        {"2025-03-01T08:30.5Z", std::nullopt},
        {"2025-03-01T08:30:Z", std::nullopt},
        {"2025-03-01Z", std::nullopt},
        {"2025-03-01T08:30:05+02:0", std::nullopt},
        // A time point holds about 292 years around 1970: what lies beyond is refused, not wrapped.
        {"2300-01-01T00:00:00Z", std::nullopt},
        {"2263-01-01", std::nullopt},
        {"1600-01-01T00:00:00Z", std::nullopt},
        {"2261-12-31T23:59:59Z", TimePoint(std::chrono::sys_days(std::chrono::year(2261) / 12 / 31) + std::chrono::hours(23) +
                                             std::chrono::minutes(59) + std::chrono::seconds(59))},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parseIso8601(r.text), r.time);
    }
    // Stored and received texts may be long: a 30,000-digit fraction (or digits alone) is read in one pass.
    EXPECT_EQ(parseIso8601("2025-03-01T08:30:05." + std::string(30000, '7') + "Z"), kMarch1 + microseconds(777777));
    // Without separators this is no date, however long it is, and it must come back empty instead
    // of overflowing or throwing.
    EXPECT_EQ(parseIso8601(std::string(100000, '1')), std::nullopt);
    // Without a zone the time is this machine's local time.
    const QDateTime local(QDate(2025, 3, 1), QTime(8, 30, 5), Qt::LocalTime);
    // The expected value comes from Qt's own local time, so the check holds in whatever time zone
    // the machine runs. QDateTime counts milliseconds, hence the single microsecond is added
    // separately.
    EXPECT_EQ(parseIso8601("2025-03-01T08:30:05.000001"),
              TimePoint(milliseconds(local.toMSecsSinceEpoch())) + microseconds(1));
}

TEST(DiagnosticServerSummaryTest, FromServerMap) {
    auto read = [](const char* entry) { return DiagnosticServerSummary::fromServerMap(json::parse(entry)); };
    // A map as the server list builds it.
    auto s = read(R"({"id":"1402","name":"Germany","flag":"🇩🇪","code":"DE","city":"Frankfurt","mode":"STANDARD",
                      "display_label":"Frankfurt","diagnostic_capable":true,
                      "config":{"address":" 198.51.100.7 ","port":443,"isPro":false,"connections":0}})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "1402");
    EXPECT_EQ(s->code, "DE");
    // The entry has neither a region nor a country: the region is taken from the name and the
    // country from the code. The label is also the name, "Germany", although display_label says
    // "Frankfurt".
    EXPECT_EQ(s->region, "Germany");
    EXPECT_EQ(s->country, "DE");
    EXPECT_EQ(s->displayLabel, "Germany");
    EXPECT_EQ(s->endpointAddress, "198.51.100.7");
    EXPECT_EQ(s->endpointPort, 443);
    EXPECT_TRUE(s->diagnosticCapable);
    EXPECT_EQ(s->lastConnectedAt, std::nullopt);

    // Region, country and label fall back to the code; the id may be a number.
    s = read(R"({"id":7,"code":" nl ","region":"  ","config":{"address":"","port":"8443"}})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "7");
    // The blank region counts as missing and there is no name, so the trimmed code "nl" stands in
    // for all three texts.
    EXPECT_EQ(s->region, "nl");
    EXPECT_EQ(s->country, "nl");
    EXPECT_EQ(s->displayLabel, "nl");
    // Address and port are judged separately: the empty address is dropped, while the port given
    // as text is still read as 8443.
    EXPECT_EQ(s->endpointAddress, std::nullopt);
    EXPECT_EQ(s->endpointPort, 8443);
    EXPECT_FALSE(s->diagnosticCapable);

    // No address in config: the first proxy outbound whose first vnext entry has one; the port is
    // looked for on its own and may come from another outbound.
    s = read(R"({"id":"3","config":{"port":0,"outbounds":[
        {"tag":"direct","settings":{"vnext":[{"address":"203.0.113.1","port":1}]}},
        {"tag":"proxy","settings":{"vnext":[]}},
        {"tag":"proxy","settings":{"vnext":[{"address":" ","port":"x"}]}},
        {"tag":"proxy","settings":{"vnext":[{"address":"proxy.example.com"}]}},
        {"tag":"proxy","settings":{"vnext":[{"address":"203.0.113.9","port":"2053"}]}}]}})");
    ASSERT_TRUE(s);
    // The config's port 0 is not taken, and the "direct" outbound is skipped although it has both
    // values. Of the proxies, the first has no vnext entry, and the second has a blank address and
    // the port "x". The third gives the address but no port, so the port 2053 comes from the
    // fourth.
    EXPECT_EQ(s->endpointAddress, "proxy.example.com");
    EXPECT_EQ(s->endpointPort, 2053);

    EXPECT_EQ(read(R"({"code":"DE"})"), std::nullopt);
    EXPECT_EQ(read(R"({"id":"  "})"), std::nullopt);
    // A config that is not an object costs only the endpoint; the server itself is still read.
    EXPECT_EQ(read(R"({"id":"4","config":"198.51.100.7"})")->endpointAddress, std::nullopt);

    // The flag may come under several names and as a boolean, a number or a text, where case and
    // outer spaces do not matter. A null counts as absent, so the next name is tried, but an
    // explicit false ends the search.
    const struct {
        const char* flags;
        bool capable;
    } flags[] = {
        {R"("diagnostic_capable":"Yes ")", true},
        {R"("diagnostic_capable":"no")", false},
        {R"("diagnosticsEnabled":1)", true},
        {R"("diagnostics_enabled":"TRUE")", true},
        {R"("diagnosticCapable":false,"diagnostic_capable":true)", false},  // the first present wins
        {R"("diagnosticCapable":null,"diagnostic_capable":true)", true},
        {R"("other":true)", false},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flags);
        // Puts the row's member after the id, giving for example {"id":"1","other":true}. The
        // joined string is a temporary that lives to the end of the full expression, so the
        // pointer from c_str() stays valid during the read.
        EXPECT_EQ(read((std::string(R"({"id":"1",)") + f.flags + "}").c_str())->diagnosticCapable, f.capable);
    }
}

TEST(DiagnosticServerSummaryTest, CopyWithReplacesGivenFieldsKeepsIdAndTime) {
    DiagnosticServerSummary stored;
    stored.id = "1402";
    stored.code = "DE";
    stored.region = "Germany";
    stored.lastConnectedAt = kMarch1;
    stored.diagnosticCapable = true;
    // Fields not named here are empty in the argument and keep the stored value, as code and
    // region do. The capability has no such empty state: leaving it out passes false, which
    // replaces the stored true. A caller that wants to keep it has to pass it along.
    const auto merged = stored.copyWith({.country = "DE", .endpointAddress = "198.51.100.7", .endpointPort = 443});
    EXPECT_EQ(merged.id, "1402");
    EXPECT_EQ(merged.code, "DE");
    EXPECT_EQ(merged.region, "Germany");
    EXPECT_EQ(merged.country, "DE");
    EXPECT_EQ(merged.displayLabel, std::nullopt);
    EXPECT_EQ(merged.lastConnectedAt, kMarch1);
    EXPECT_EQ(merged.endpointAddress, "198.51.100.7");
    EXPECT_EQ(merged.endpointPort, 443);
    EXPECT_FALSE(merged.diagnosticCapable);  // always from the argument
    EXPECT_EQ(stored.copyWith({.code = "AT", .diagnosticCapable = true}).code, "AT");
    EXPECT_TRUE(stored.copyWith({.diagnosticCapable = true}).diagnosticCapable);
}

}  // namespace
}  // namespace zelvo
