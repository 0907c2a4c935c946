/*
 * Reads decimal texts and writes them back as money, working on the characters throughout so that
 * no binary rounding can change a cent. readDecimal splits a text into sign, significant digits
 * and point position; normalizeMoneyAmount cuts two decimals out of those, and formatMoney groups
 * the result for the screen. Input that cannot be read becomes "0.00" instead of an error, so a
 * caller that must tell bad text from zero has to check it beforehand. The date functions are
 * independent of this and write local time.
 */
#include "app/billing/money/money.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/core/text.h"

namespace zelvo {
namespace {

// Far above any sum of money: the bound only keeps an exponent from turning a short text into a long
// run of zeros.
constexpr std::int64_t kMaxWholeDigits = 100;
// Holding the exponent here while its digits are read keeps the integer from overflowing on a long
// one. The cap must stay well above kMaxWholeDigits, so that a capped exponent is still refused as
// too large.
constexpr std::int64_t kExponentCap = 1'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number read from text: its significant digits, where the point goes among them (0: before
// the first digit; may be negative or past the end), and its sign.
struct DecimalText {
    // The value is 0.<digits> times ten to the power of point: "1234.5" is digits "12345" with
    // point 4, and "0.05" is digits "5" with point -1.
    bool negative = false;
    std::string digits;
    std::int64_t point = 0;
};

// Takes the text as it stands: blanks and commas make it fail, so the caller trims and replaces
// them first.
std::optional<DecimalText> readDecimal(std::string_view text) {
    std::size_t i = 0;
    DecimalText out;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    std::string whole;
    while (i < text.size() && isDigit(text[i])) whole += text[i++];
    std::string fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) fraction += text[i++];
    }
    // One side of the point may be missing (".5" and "5." are read), but not both, which refuses
    // "", "-" and ".".
    if (whole.empty() && fraction.empty()) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are not numbers.
        if (i == text.size() || !isDigit(text[i])) return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            exponent = std::min(exponent * 10 + (text[i++] - '0'), kExponentCap);  // a bound, not a value
        }
        if (exponentNegative) exponent = -exponent;
    }
    // Leftover characters refuse the whole text, so "1 000" is not read as 1.
    if (i != text.size()) return std::nullopt;
    out.digits = whole + fraction;
    out.point = static_cast<std::int64_t>(whole.size()) + exponent;
    // For a text of zeros alone find_first_not_of returns npos; the minimum turns that into the
    // full length, so zero ends up with no digits at all. Removing leading zeros also keeps them
    // from counting towards the whole-digit limit.
    const std::size_t leadingZeros = std::min(out.digits.find_first_not_of('0'), out.digits.size());
    out.digits.erase(0, leadingZeros);
    out.point -= static_cast<std::int64_t>(leadingZeros);
    return out;
}

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string localDate(const QDateTime& moment) {
    const QDate date = moment.date();
    return twoDigits(date.day()) + "." + twoDigits(date.month()) + "." + std::to_string(date.year());
}

}  // namespace

std::string normalizeMoneyAmount(std::string_view amount) {
    std::string text = trimmed(amount);
    std::replace(text.begin(), text.end(), ',', '.');
    const auto number = readDecimal(text);
    // The size of point has to be checked before the zeros are appended below, since it sets how
    // many there are.
    if (!number || number->digits.empty() || number->point > kMaxWholeDigits) return "0.00";
    const std::string& digits = number->digits;
    const auto size = static_cast<std::int64_t>(digits.size());
    std::string whole = "0";
    // With "1e3" the digits are "1" and point is 4: one digit is copied and three zeros follow,
    // giving "1000". A point at or before the first digit leaves the whole part "0".
    if (number->point > 0) {
        whole = digits.substr(0, static_cast<std::size_t>(std::min(number->point, size)));
        whole.append(static_cast<std::size_t>(std::max<std::int64_t>(0, number->point - size)), '0');
    }
    std::string cents;
    // Positions outside the digits count as zero. For "0.05" the indexes are -1 and 0, giving
    // "05"; for "99.999" they are 2 and 3, and the last 9 is dropped.
    for (std::int64_t index = number->point; index < number->point + 2; ++index)
        cents += index >= 0 && index < size ? digits[static_cast<std::size_t>(index)] : '0';
    const bool zero = whole == "0" && cents == "00";
    return (number->negative && !zero ? "-" : "") + whole + "." + cents;
}

bool exceedsPaymentDigits(std::string_view normalized) {
    std::string_view whole = normalized.substr(0, normalized.find('.'));
    // The minus sign is not a digit and must not use up one of the allowed places.
    if (!whole.empty() && whole.front() == '-') whole.remove_prefix(1);
    return static_cast<int>(whole.size()) > kMaxPaymentWholeDigits;
}

std::string formatMoney(std::string_view amount) {
    const std::string normalized = normalizeMoneyAmount(amount);
    // The point is always found, because normalizeMoneyAmount writes one in every result.
    const std::size_t point = normalized.find('.');
    std::string whole = normalized.substr(0, point);
    const std::string cents = normalized.substr(point + 1);
    std::string sign;
    // The sign is set aside so that grouping sees digits only; left in, "-123456" would come out
    // as "- 123 456".
    if (!whole.empty() && whole.front() == '-') {
        sign = "-";
        whole.erase(0, 1);
    }
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A space goes in wherever the number of digits still to come is a multiple of three: in
        // "1234567" before the 2 and the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
        grouped += whole[i];
    }
    return sign + grouped + "," + cents;
}

std::string formatUnixDate(std::int64_t seconds) { return localDate(QDateTime::fromSecsSinceEpoch(seconds)); }

std::string formatUnixDateTime(std::int64_t seconds) {
    // Gives local time, so the same second can show another hour, or day, on a machine in another
    // time zone. Seconds within the minute are dropped, not rounded.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds);
    const QTime time = moment.time();
    return localDate(moment) + " " + twoDigits(time.hour()) + ":" + twoDigits(time.minute());
}

}  // namespace zelvo
