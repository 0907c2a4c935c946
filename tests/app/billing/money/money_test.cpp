// Amounts as the server takes them and as the screens show them, read from decimal text (never through
// a binary double), and dates in the local time of a pinned time zone.
#include <gtest/gtest.h>

#include <QByteArray>
#include <ctime>
#include <string>

#include "app/billing/money/money.h"

namespace zelvo {
namespace {

struct AmountCase {
    const char* input;
    const char* normalized;
    const char* shown;
};

TEST(MoneyTest, AmountsAreCutAfterTwoDecimalsOnTheirDigitsAndGroupedForTheScreen) {
    const AmountCase cases[] = {
        {"500", "500.00", "500,00"},
        {" 99,999 ", "99.99", "99,99"},
        {"1.15", "1.15", "1,15"},  // 1.15 * 100 is 114.999... as a double
        {"0.29", "0.29", "0,29"},
        {"2.3", "2.30", "2,30"},
        {"-0,5", "-0.50", "-0,50"},
        {"1234.5", "1234.50", "1 234,50"},
        {"1000000", "1000000.00", "1 000 000,00"},
        {"12345,678", "12345.67", "12 345,67"},
        {"-1234.5", "-1234.50", "-1 234,50"},
        {"-123", "-123.00", "-123,00"},
        {"-123456", "-123456.00", "-123 456,00"},
        {"12.349", "12.34", "12,34"},
        {"-3.999", "-3.99", "-3,99"},
        {"1e3", "1000.00", "1 000,00"},
        {"1.5E-1", "0.15", "0,15"},
        {"+7", "7.00", "7,00"},
        {".5", "0.50", "0,50"},
        {"007.10", "7.10", "7,10"},
        {"\u00A0250\n", "250.00", "250,00"},
        // Text that is no number, or none the server could take, counts as nothing.
        {"1 000", "0.00", "0,00"},
        {"", "0.00", "0,00"},
        {"abc", "0.00", "0,00"},
        {"12abc", "0.00", "0,00"},
        {"1e", "0.00", "0,00"},
        {"inf", "0.00", "0,00"},
        {"NaN", "0.00", "0,00"},
        {"0x1A", "0.00", "0,00"},
        {"1.2.3", "0.00", "0,00"},
        {"-", "0.00", "0,00"},
        // A value that cuts to zero has no sign.
        {"-0.001", "0.00", "0,00"},
        {"-0", "0.00", "0,00"},
        // Exponents are bounded: no text expands into millions of digits.
        {"1e999999999999", "0.00", "0,00"},
        {"1e-999999999999", "0.00", "0,00"},
        {"999999999999999.999", "999999999999999.99", "999 999 999 999 999,99"},
        // Large sums keep every digit: a balance is shown as the server sent it.
        {"1e15", "1000000000000000.00", "1 000 000 000 000 000,00"},
        {"12345678901234567890.5", "12345678901234567890.50", "12 345 678 901 234 567 890,50"},
        {"-1234567890123456", "-1234567890123456.00", "-1 234 567 890 123 456,00"},
        {"1e100", "0.00", "0,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(normalizeMoneyAmount(c.input), c.normalized);
        EXPECT_EQ(formatMoney(c.input), c.shown);
    }
    EXPECT_EQ(normalizeMoneyAmount("1e99"), "1" + std::string(99, '0') + ".00");
}

TEST(MoneyTest, APaymentTakesAtMostFifteenWholeDigits) {
    EXPECT_FALSE(exceedsPaymentDigits("999999999999999.99"));
    EXPECT_FALSE(exceedsPaymentDigits("-999999999999999.99"));
    EXPECT_TRUE(exceedsPaymentDigits("1000000000000000.00"));
    EXPECT_TRUE(exceedsPaymentDigits("-1000000000000000.00"));
    EXPECT_FALSE(exceedsPaymentDigits("0.00"));
}

// Sets the process's time zone for the life of the object (a POSIX rule, so no zone database is
// needed) and puts the previous one back.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* rule) : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", rule);
        tzset();
    }
    ~PinnedTimeZone() {
        if (hadPrevious_) qputenv("TZ", previous_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray previous_;
    bool hadPrevious_;
};

TEST(MoneyTest, DatesAreWrittenInLocalTime) {
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* date;
        const char* dateTime;
    };
    const Case cases[] = {
        {"JST-9", 0, "01.01.1970", "01.01.1970 09:00"},
        {"EST5", 0, "31.12.1969", "31.12.1969 19:00"},
        {"UTC0", 1'700'000'000, "14.11.2023", "14.11.2023 22:13"},
        {"MSK-3", 1'700'000'000, "15.11.2023", "15.11.2023 01:13"},
        {"UTC0", 1'709'251'199, "29.02.2024", "29.02.2024 23:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        PinnedTimeZone zone(c.zone);
        EXPECT_EQ(formatUnixDate(c.seconds), c.date);
        EXPECT_EQ(formatUnixDateTime(c.seconds), c.dateTime);
    }
}

}  // namespace
}  // namespace zelvo
