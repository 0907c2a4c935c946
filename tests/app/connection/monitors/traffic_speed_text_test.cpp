/*
 * Runs a table of megabit-per-second values through formatTrafficSpeed and compares the text in
 * four languages. The values sit on both sides of the points where the text changes form: no
 * usable number, less than one kilobit, one decimal or none, and kilobits or megabits.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/connection/monitors/traffic_speed_text.h"

namespace zelvo {
namespace {

TEST(TrafficSpeedTextTest, UnitsAndPrecisionByMagnitude) {
    struct Case {
        std::optional<double> mbps;
        const char* en;
        const char* ru;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A missing or non-finite value gives dots, while a negative one counts as zero. One decimal
    // is kept below 10 of a unit: 0.0099 is 9.9 Kbps, but 0.01 is 10 Kbps. The unit changes at 1,
    // so 0.9994 is still 999 Kbps.
    const Case cases[] = {
        {std::nullopt, "...", "..."},
        {nan, "...", "..."},
        {inf, "...", "..."},
        {-inf, "...", "..."},
        {-3, "0 Kbps", "0 Кбит/с"},
        {0, "0 Kbps", "0 Кбит/с"},
        {0.0004, "0 Kbps", "0 Кбит/с"},
        {0.001, "1.0 Kbps", "1.0 Кбит/с"},
        {0.0052, "5.2 Kbps", "5.2 Кбит/с"},
        {0.0099, "9.9 Kbps", "9.9 Кбит/с"},
        {0.01, "10 Kbps", "10 Кбит/с"},
        {0.5, "500 Kbps", "500 Кбит/с"},
        {0.9994, "999 Kbps", "999 Кбит/с"},
        {1, "1.0 Mbps", "1.0 Мбит/с"},
        {3.14, "3.1 Mbps", "3.1 Мбит/с"},
        {9.94, "9.9 Mbps", "9.9 Мбит/с"},
        {10, "10 Mbps", "10 Мбит/с"},
        {87.6, "88 Mbps", "88 Мбит/с"},
        {1234.5, "1235 Mbps", "1235 Мбит/с"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mbps ? std::to_string(*c.mbps) : "none");
        EXPECT_EQ(formatTrafficSpeed(c.mbps, AppLanguage::en), QString::fromUtf8(c.en));
        EXPECT_EQ(formatTrafficSpeed(c.mbps, AppLanguage::ru), QString::fromUtf8(c.ru));
        // Chinese and Arabic use the English units.
        EXPECT_EQ(formatTrafficSpeed(c.mbps, AppLanguage::zh), QString::fromUtf8(c.en));
        EXPECT_EQ(formatTrafficSpeed(c.mbps, AppLanguage::ar), QString::fromUtf8(c.en));
    }
}

}  // namespace
}  // namespace zelvo
