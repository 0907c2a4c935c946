/*
 * Turns the raw codes and amount texts of a transaction into the strings a row shows. A code is
 * first brought to one spelling and looked up in a table of known names; a code without a name
 * falls through to humanizeCode, an empty one to a generic label. Direction and amount are
 * separate steps: isDebitTransaction decides the direction, and the caller hands that answer to
 * transactionAmountText, which takes its sign from it. A new kind therefore has to be considered
 * twice, in the label chain and in the debit or credit table.
 */
#include "app/billing/history/transaction_labels.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

#include "app/billing/money/money.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The kind as the tables compare it: trimmed, lower-cased, "-" read as "_".
QString normalizedKind(std::string_view kind) { return fromUtf8(kind).trimmed().toLower().replace('-', '_'); }

bool isOneOf(const QString& value, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (value == QLatin1String(name)) return true;
    return false;
}

// Only two forms: Russian, and English for every other language.
QString trafficPackageLabel(const AppLocalizations& texts) {
    // A prefix test, so a locale name with a region, such as "ru_RU", counts as Russian too.
    return QString::fromStdString(texts.localeName()).toLower().startsWith(QLatin1String("ru"))
               ? QStringLiteral("Пакет трафика")
               : QStringLiteral("Traffic package");
}

QString accountTransactionText(const AppLocalizations& texts) {
    return pick(texts, {"Account transaction", "Операция по счёту", "账户操作", "عملية على الحساب"});
}

// The text as a number, when it reads as one (a point is the only decimal separator).
std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Entries must be in the form normalizedKind produces, lower case with "_", or they never match.
// Some kinds here, such as "device_seat" and "auto_renew", have no label of their own and are
// shown humanised.
const std::initializer_list<const char*> kDebitKinds = {
    "debit", "charge", "write_off", "subscription", "subscription_purchase", "purchase_subscription",
    "traffic_package", "traffic_package_purchase", "purchase_traffic_package", "device_seat", "extra_device_seat",
    "auto_renew"};
// A kind listed here is a credit even when its amount is negative: an "admin_adjustment" of "-20"
// stays a credit, and signFor then gives it no sign.
const std::initializer_list<const char*> kCreditKinds = {"deposit", "topup", "top_up", "credit", "promo",
                                                         "promo_code", "promocode", "refund", "adjustment",
                                                         "admin_adjustment"};

// "+", "-" or nothing, by the debit flag and the value read.
QString signFor(bool debit, double value) {
    // The absolute value lets a debit sent as "299" and one sent as "-299" both get the minus.
    // Zero gets no sign in either direction.
    if (debit && std::abs(value) > 0) return QStringLiteral("-");
    if (!debit && value > 0) return QStringLiteral("+");
    return {};
}

}  // namespace

QString humanizeCode(std::string_view code) {
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    QString text = fromUtf8(code).trimmed().replace(separators, QStringLiteral(" "));
    if (!text.isEmpty()) text.replace(0, 1, text.left(1).toUpper());
    return text;
}

QString transactionKindLabel(const AppLocalizations& texts, std::string_view kind) {
    // The tables below hold only normalised spellings, so "Top-Up" is found as "top_up".
    const QString n = normalizedKind(kind);
    if (isOneOf(n, {"deposit", "topup", "top_up", "credit"})) return pick(texts, {"Top-up", "Пополнение", "充值", "شحن"});
    if (isOneOf(n, {"debit", "charge", "write_off"})) return pick(texts, {"Debit", "Списание", "扣款", "خصم"});
    if (isOneOf(n, {"subscription", "subscription_purchase", "purchase_subscription"}))
        return pick(texts, {"Subscription", "Подписка", "订阅", "اشتراك"});
    if (isOneOf(n, {"traffic_package", "purchase_traffic_package", "traffic_package_purchase"}))
        return trafficPackageLabel(texts);
    if (isOneOf(n, {"promo", "promo_code", "promocode"})) return pick(texts, {"Promo code", "Промокод", "优惠码", "رمز ترويجي"});
    if (isOneOf(n, {"adjustment", "admin_adjustment"})) return pick(texts, {"Adjustment", "Корректировка", "调整", "تعديل"});
    if (n == QLatin1String("refund")) return pick(texts, {"Refund", "Возврат", "退款", "استرداد"});
    // The normalised kind is humanised, not the raw one, so "AUTO-RENEW" reads "Auto renew".
    if (!n.isEmpty()) return humanizeCode(n.toStdString());
    return pick(texts, {"Transaction", "Операция", "交易", "معاملة"});
}

QString transactionProviderLabel(const AppLocalizations& texts, std::string_view provider) {
    const QString q = fromUtf8(provider).trimmed().toLower();
    if (isOneOf(q, {"telegram", "telegram_stars"})) return QStringLiteral("Telegram Stars");
    if (isOneOf(q, {"heleket", "crypto"})) return QStringLiteral("Crypto");
    if (isOneOf(q, {"yookassa", "card", "fiat"})) return QStringLiteral("Bank card");
    if (isOneOf(q, {"admin", "manual"})) return QStringLiteral("Admin");
    // Unlike an unknown kind, an unknown provider is humanised from the raw text and keeps its
    // inner capitals: "some_Pay" reads "Some Pay".
    if (!q.isEmpty()) return humanizeCode(provider);
    return texts.language() == AppLanguage::ru ? QStringLiteral("Зелво") : QStringLiteral("Zelvo");
}

QString transactionReasonLabel(const AppLocalizations& texts, std::string_view reason) {
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression xrayWord(QStringLiteral("\\bxray\\b\\s*"), QRegularExpression::CaseInsensitiveOption);
    // This copy serves only the tests below; the text shown is built from the original reason, so
    // its capitals survive.
    const QString lowered = fromUtf8(reason).trimmed().toLower().replace(separators, QStringLiteral(" ")).replace(
        blanks, QStringLiteral(" "));
    if (lowered.isEmpty()) return accountTransactionText(texts);
    // The two words may stand anywhere and in either order, so "traffic_package_30" also gets the
    // fixed label and its extra parts are dropped.
    if (lowered.contains(QLatin1String("traffic")) && lowered.contains(QLatin1String("package")))
        return trafficPackageLabel(texts);
    // Humanising has to come before the removal: "_" is a word character to a regular expression,
    // so "\b" would not find the word inside "server_xray". As "Server xray" it matches, and
    // trimming leaves "Server".
    const QString humanized = humanizeCode(reason).remove(xrayWord).trimmed();
    // Catches reasons that only now turn out empty: "xray" alone, or "__", which passed the
    // earlier check as a single space.
    return humanized.isEmpty() ? accountTransactionText(texts) : humanized;
}

bool isDebitTransaction(const AccountTransaction& transaction) {
    const QString n = normalizedKind(transaction.kind);
    // Known kinds are settled before the amounts are looked at, so the sign of an amount matters
    // only for kinds in neither table.
    if (isOneOf(n, kDebitKinds)) return true;
    if (isOneOf(n, kCreditKinds)) return false;
    for (const std::string* amount : {&transaction.amountRub, &transaction.amountUsd}) {
        // An amount that is empty, unreadable or not negative decides nothing and the next one is
        // tried; with no negative amount found the transaction is a credit.
        const auto value = numberOf(fromUtf8(*amount).trimmed());
        if (value && *value < 0) return true;
    }
    return false;
}

QString transactionAmountText(const AccountTransaction& transaction, bool debit) {
    const QString rub = fromUtf8(transaction.amountRub).trimmed();
    // Rubles win whenever the field is not blank; the dollar amount is not consulted even if the
    // ruble text turns out unreadable.
    if (!rub.isEmpty()) {
        QString decimal = rub;
        decimal.replace(',', '.');
        // Read while the text still has its sign, because signFor needs it to tell a positive
        // credit from a negative one.
        const double value = numberOf(decimal).value_or(0);
        // The magnitude is written from the digits, not from a double, so cents stay as sent.
        if (decimal.startsWith('-') || decimal.startsWith('+')) decimal.remove(0, 1);
        // The text has lost its sign by now, so formatMoney adds none and signFor's is the only
        // one: a debit of "-299" becomes "299", then "299,00", then "-299,00 ₽". Unreadable text
        // is shown as "0,00 ₽".
        const QString shown = QString::fromStdString(formatMoney(numberOf(decimal) ? decimal.toStdString() : "0"));
        return signFor(debit, value) + shown + QStringLiteral(" ₽");
    }
    const QString usd = fromUtf8(transaction.amountUsd).trimmed();
    if (!usd.isEmpty()) {
        const double value = numberOf(usd).value_or(0);
        // Dollars do go through a double and are rounded to two decimals, where rubles are cut.
        // The sign stands before the currency mark, so the magnitude is written without its own.
        return signFor(debit, value) + QStringLiteral("$") + QString::number(std::abs(value), 'f', 2);
    }
    return QStringLiteral("—");
}

QString transactionDateText(std::int64_t seconds) {
    if (seconds < 1) return {};
    return QString::fromStdString(formatUnixDateTime(seconds));
}

QString transactionDetailsText(const AppLocalizations& texts, const AccountTransaction& transaction) {
    // Both labels fall back to a generic name, so only the date has to be checked before it is
    // added.
    QStringList parts{transactionReasonLabel(texts, transaction.reason),
                      transactionProviderLabel(texts, transaction.provider)};
    const QString date = transactionDateText(transaction.createdAtUnix);
    if (!date.isEmpty()) parts << date;
    return parts.join(QStringLiteral(" · "));
}

}  // namespace zelvo
