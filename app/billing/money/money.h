// Money and dates as the billing screens write them.
//
// Amounts travel as decimal texts in rubles with a point and exactly two decimals, cut (never rounded)
// after the second decimal; the cut works on the decimal digits of the text, not on a binary double,
// so "1.15" stays "1.15". On screen the whole part is grouped in threes by spaces and a comma comes
// before the decimals; callers that show rubles append " ₽".
//
//   normalizeMoneyAmount(" 99,999 ")  -> "99.99"
//   normalizeMoneyAmount("1e3")       -> "1000.00"
//   normalizeMoneyAmount("1 000")     -> "0.00"   (no blanks or grouping inside a number)
//   formatMoney("-1234.5")            -> "-1 234,50"
//   formatUnixDate(0)                 -> "01.01.1970" east of Greenwich, "31.12.1969" west of it
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

// The amount as the server takes it: the text trimmed, commas read as points, read as a decimal
// number (an optional sign, digits with an optional point, an optional exponent), cut toward zero
// after two decimals. Every digit is kept, however many. Text that is not such a number, a value
// that cuts to zero ("-0.001" gives "0.00", never "-0.00"), and a value of more than 100 whole digits
// (an exponent's run of zeros, no sum of money) give "0.00".
std::string normalizeMoneyAmount(std::string_view amount);

// The most whole digits an amount the app pays or tops up with may have: a larger one is refused in
// the form before anything is sent. Balances and amounts the server sends are shown whatever their size.
constexpr int kMaxPaymentWholeDigits = 15;
// True when a normalised amount has more whole digits than a payment may have.
bool exceedsPaymentDigits(std::string_view normalized);

// normalizeMoneyAmount of the amount with its whole part grouped in threes by single spaces (a minus
// sign stays in front) and a comma before the two decimals. No currency sign.
std::string formatMoney(std::string_view amount);

// The local date of a Unix time as DD.MM.YYYY (the year as a plain number).
std::string formatUnixDate(std::int64_t seconds);
// The local date and time of a Unix time as DD.MM.YYYY HH:MM on the 24-hour clock.
std::string formatUnixDateTime(std::int64_t seconds);

}  // namespace zelvo
