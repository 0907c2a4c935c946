// How a transaction is named, signed and dated on the history page.
#include <gtest/gtest.h>

#include <QByteArray>
#include <ctime>

#include "app/billing/history/transaction_labels.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

// These four hand on references, and the case table below keeps them in a reference member, so the
// looked-up texts must outlive the table.
const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }
const AppLocalizations& ru() { return lookupAppLocalizations(AppLanguage::ru); }
const AppLocalizations& zh() { return lookupAppLocalizations(AppLanguage::zh); }
const AppLocalizations& ar() { return lookupAppLocalizations(AppLanguage::ar); }

// Provider, reason and date keep their defaults. An empty amount string stands for a currency the
// server did not send.
AccountTransaction transaction(const char* kind, const char* rub, const char* usd) {
    AccountTransaction t;
    t.kind = kind;
    t.amountRub = rub;
    t.amountUsd = usd;
    return t;
}

// Kinds match regardless of case, outer spaces and the separator used: " WRITE-OFF " is labelled
// "Debit". Some kinds are debits whatever their sign, so device_seat with 150 shows "-150,00 ₽";
// for others, such as bonus, the sign decides: -10 is a debit and 10 is not.
TEST(TransactionLabelsTest, KindDebitAndAmountOfEachRow) {
    struct Case {
        const char* kind;
        const char* rub;
        const char* usd;
        const char* label;
        bool debit;
        const char* amount;
    };
    // Rubles are used when present, dollars only when the ruble text is empty, and a dash when
    // both are. The sign is judged after the cut to two decimals: -0.001 becomes zero, so it is no
    // debit and has no minus. Text that is no number counts as zero.
    const Case cases[] = {
        {"Top-Up", "500", "", "Top-up", false, "+500,00 ₽"},
        {"subscription_purchase", "-299", "", "Subscription", true, "-299,00 ₽"},
        {"device_seat", "150", "", "Device seat", true, "-150,00 ₽"},
        {"bonus", "-10", "", "Bonus", true, "-10,00 ₽"},
        {"bonus", "10", "", "Bonus", false, "+10,00 ₽"},
        {"refund", "-20", "", "Refund", false, "20,00 ₽"},
        {"promo", "0", "", "Promo code", false, "0,00 ₽"},
        {"charge", "", "3.5", "Debit", true, "-$3.50"},
        {"credit", "", "", "Top-up", false, "—"},
        {" WRITE-OFF ", "1234,5", "", "Debit", true, "-1 234,50 ₽"},
        {"cashback", "1,5", "", "Cashback", false, "+1,50 ₽"},     // a comma is no sign of a debit
        {"cashback", "", "-2", "Cashback", true, "-$2.00"},        // no rubles: the dollars decide
        {"admin_adjustment", "-0.001", "", "Adjustment", false, "0,00 ₽"},
        {"", "abc", "", "Transaction", false, "0,00 ₽"},
        {"auto-renew", "1.15", "", "Auto renew", true, "-1,15 ₽"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.rub + c.usd);
        const AccountTransaction t = transaction(c.kind, c.rub, c.usd);
        EXPECT_EQ(transactionKindLabel(en(), t.kind), QString::fromUtf8(c.label));
        EXPECT_EQ(isDebitTransaction(t), c.debit);
        // The formatter takes the debit decision as an argument, so the row's sign and its debit
        // flag come from the same answer.
        EXPECT_EQ(transactionAmountText(t, isDebitTransaction(t)), QString::fromUtf8(c.amount));
    }
}

// An empty provider gives the app's own name in the current language, and an unknown one is made
// readable from its code, as "x" becomes "X". Chinese and Arabic show the English words for a
// traffic package.
TEST(TransactionLabelsTest, KindProviderAndReasonInEachLanguage) {
    struct Case {
        const AppLocalizations& texts;
        const char* kind;
        const char* provider;
        const char* reason;
        const char* kindLabel;
        const char* providerLabel;
        const char* reasonLabel;
    };
    // In reasons "xray" is dropped only as a whole word: "XRAY monthly XRAY" leaves "monthly",
    // while "xrayish fee" stays. What follows a dropped word is not capitalised again, hence
    // "subscription renewal". If nothing is left, the general account text is used.
    const Case cases[] = {
        {en(), "deposit", "YooKassa", "xray_traffic_package_purchase", "Top-up", "Bank card", "Traffic package"},
        {ru(), "traffic_package", "", "xray_traffic_package_purchase", "Пакет трафика", "Зелво", "Пакет трафика"},
        {zh(), "traffic_package", "crypto-pay", "", "Traffic package", "Crypto pay", "账户操作"},
        {ar(), "traffic-package", "telegram_stars", "xray", "Traffic package", "Telegram Stars", "عملية على الحساب"},
        {en(), "promocode", " MANUAL ", "xray_subscription_renewal", "Promo code", "Admin", "subscription renewal"},
        {ru(), "refund", "heleket", "Traffic--Package top up", "Возврат", "Crypto", "Пакет трафика"},
        {zh(), "adjustment", "fiat", "  manual__fix ", "调整", "Bank card", "Manual fix"},
        {ar(), "", "", "", "معاملة", "Zelvo", "عملية على الحساب"},
        {en(), "purchase_subscription", "Telegram", "XRAY monthly XRAY", "Subscription", "Telegram Stars", "monthly"},
        {ru(), "charge", "x", "xrayish fee", "Списание", "X", "Xrayish fee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " / " + c.provider + " / " + c.reason);
        EXPECT_EQ(transactionKindLabel(c.texts, c.kind), QString::fromUtf8(c.kindLabel));
        EXPECT_EQ(transactionProviderLabel(c.texts, c.provider), QString::fromUtf8(c.providerLabel));
        EXPECT_EQ(transactionReasonLabel(c.texts, c.reason), QString::fromUtf8(c.reasonLabel));
    }
    // Runs of separators become one space, the ends are trimmed and only the first letter is
    // raised.
    EXPECT_EQ(humanizeCode("  top--up__now "), "Top up now");
    EXPECT_EQ(humanizeCode(""), "");
}

TEST(TransactionLabelsTest, TheDetailsLineLeavesOutAMissingDate) {
    const QByteArray previous = qgetenv("TZ");
    // Kept apart from the value because qgetenv gives an empty array both for an unset variable
    // and for an empty one.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // POSIX rules count hours west of UTC, so "MSK-3" is three hours ahead of it. The time below
    // is 22:13 UTC on 14 November, which becomes 01:13 on the 15th.
    qputenv("TZ", "MSK-3");
    tzset();
    AccountTransaction t = transaction("deposit", "500", "");
    t.provider = "card";
    t.reason = "balance_topup";
    t.createdAtUnix = 1'700'000'000;
    EXPECT_EQ(transactionDetailsText(en(), t), QString::fromUtf8("Balance topup · Bank card · 15.11.2023 01:13"));
    // Zero means no date here, not 1970, and the separator before the date goes with it.
    t.createdAtUnix = 0;
    EXPECT_EQ(transactionDetailsText(en(), t), QString::fromUtf8("Balance topup · Bank card"));
    EXPECT_EQ(transactionDateText(-5), "");
    // The zone belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECTs, which do not return early, so a failed one does not skip this.
    if (hadZone) qputenv("TZ", previous);
    else qunsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace zelvo
