#include <gtest/gtest.h>

#include "app/support/diagnostic_server_summary.h"

namespace zelvo {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;
using TimePoint = std::chrono::system_clock::time_point;

TEST(DiagnosticServerSummaryTest, FromStoredJsonReadsTextFormsTrimmed) {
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
    EXPECT_EQ(s.toStoredJson().dump(), R"({"id":"x","country":"nl","displayLabel":"Amsterdam"})");
}

}  // namespace
}  // namespace zelvo
