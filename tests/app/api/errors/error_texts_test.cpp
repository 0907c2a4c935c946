// From a failure or an unsuccessful answer to the sentence a screen shows: the screen's table, then the
// common table, then the fallback, in four languages; gRPC and transport texts never get through.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "app/api/errors/error_texts.h"
#include "app/api/errors/payment_errors.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// Wraps an error the way a catch block would receive it through std::current_exception. E is
// deduced from the argument, so the stored exception keeps that exact type, and a const object
// such as the PaymentError in the last test is copied first.
template <class E>
std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

// A texts object of a language the app has no texts for: every table must give its Arabic column.
class OtherLanguageTexts final : public AppLocalizations {
public:
    // The cast makes a value that matches none of the four languages asked for below. The sentence
    // getters return empty strings, so a table that read its text from them would fail against the
    // expected Arabic.
    AppLanguage language() const override { return static_cast<AppLanguage>(42); }
    QString updateTitle() const override { return {}; }
    QString update() const override { return {}; }
    QString support() const override { return {}; }
    QString sendReport() const override { return {}; }
    QString logOut() const override { return {}; }
    QString reportFailed() const override { return {}; }
    QString reportSent() const override { return {}; }
};

// Hands on the reference from the lookup, for the tests that check which path answers and need one
// language only.
const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }

// One path to a sentence, kept free of any language: the loop supplies the texts object and picks
// the column of expected that goes with it.
struct FourLanguageCase {
    const char* name;
    std::function<std::optional<QString>(const AppLocalizations&)> text;
    LocalizedText expected;
};

// Runs 23 paths against five texts objects, 115 comparisons in all. The first rows ask single
// lookups for a code; the later ones go through the sign-in and payment functions that end in a
// fallback sentence.
TEST(ErrorTextsTest, EveryPathInFourLanguages) {
    // The outer lambda fixes the code and the inner one waits for the language. The inner one
    // keeps a bare pointer, so pass string literals, which outlive both lambdas.
    const auto common = [](const char* code) {
        return [code](const AppLocalizations& t) { return commonErrorTextForCode(t, code); };
    };
    const auto telegram = [](const char* code) {
        return [code](const AppLocalizations& t) { return telegramErrorTextForCode(t, code); };
    };
    // This lookup is expected to answer Telegram codes as well as its own: email_code_invalid gets
    // its sentence through here.
    const auto signIn = [](const char* code) {
        return [code](const AppLocalizations& t) { return signInErrorTextForCode(t, code); };
    };
    const auto payment = [](const char* code) {
        return [code](const AppLocalizations& t) { return paymentErrorTextForCode(t, code); };
    };
    const auto signInAnswer = [](std::string code, std::string message) {
        return [=](const AppLocalizations& t) -> std::optional<QString> {
            return signInErrorMessage(code, message, t);
        };
    };
    // Keeps its own copy of the failure and describes it five times, once for each texts object,
    // so describing a failure must leave it usable.
    const auto signInThrown = [](Failure failure) {
        return [=](const AppLocalizations& t) -> std::optional<QString> { return signInErrorTextFor(failure, t); };
    };
    const auto paymentAnswer = [](std::string code, std::string message) {
        return [=](const AppLocalizations& t) -> std::optional<QString> {
            return paymentErrorMessage(code, message, t);
        };
    };
    const auto paymentThrown = [](Failure failure) {
        return [=](const AppLocalizations& t) -> std::optional<QString> { return paymentErrorTextFor(failure, t); };
    };
    // Expected where sign-in finds no sentence: insufficient_funds is a code sign-in does not
    // answer, and gRPC status 14 with the message "down" yields no text of its own.
    const LocalizedText signInFallback{"Could not complete sign-in. Try again.",
                                       "Не удалось выполнить вход. Попробуйте ещё раз.", "无法完成登录。请重试。",
                                       "تعذر إكمال تسجيل الدخول. حاول مرة أخرى."};
    // PROMO_CODE_EXPIRED ends here because codes are matched with their case, although
    // promo_code_expired has a sentence of its own in the last test.
    const LocalizedText paymentFallback{"Could not process the payment. Try again.",
                                        "Не удалось обработать платёж. Попробуйте ещё раз.", "无法处理支付。请重试。",
                                        "تعذرت معالجة الدفع. حاول مرة أخرى."};
    // Four cases must agree on this sentence: the common and Telegram lookups for unauthorized, a
    // sign-in failure with gRPC status 16, and a payment answer carrying the code.
    const LocalizedText signInAgain{"Sign in again.", "Войдите в аккаунт ещё раз.", "请重新登录账号。",
                                    "سجل الدخول إلى الحساب مرة أخرى."};
    // Reached in two ways: by the code client_capability_disabled in the common table, and by an
    // answer with no code whose whole message is client_update_required.
    const LocalizedText updateRequired{
        "This version is no longer supported. Update Zelvo VPN to continue.",
        "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить.",
        "当前版本已不再受支持。请更新 Zelvo VPN 后继续。", "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."};
    // Expected for the message " Challenge Expired ". Unlike codes, messages are recognised
    // regardless of case and of spaces around them.
    const LocalizedText challengeExpired{
        "Telegram sign-in code has expired. Request a new code.", "Код Telegram входа истёк. Запросите новый код.",
        "Telegram 登录代码已过期。请请求新的代码。", "انتهت صلاحية رمز تسجيل الدخول عبر Telegram. اطلب رمزا جديدا."};
    // Expected for gRPC status 3: the message "bad" is no known server message, so the status
    // decides the sentence.
    const LocalizedText checkData{"Check the entered data.", "Проверьте введённые данные.", "请检查输入的数据。",
                                  "تحقق من البيانات المدخلة."};

    // Give each new row all four sentences, in the order English, Russian, Chinese, Arabic. The
    // loop reads each column, and the Arabic one twice.
    const std::vector<FourLanguageCase> cases = {
        // The tables, each through the lookup that owns it and through the lookups built on it.
        {"common", common("unauthorized"), signInAgain},
        {"common, shared row", common("client_capability_disabled"), updateRequired},
        {"common, blocked", common("client_version_blocked"),
         {"This Zelvo VPN build has been disabled. Install the current version.",
          "Эта сборка Zelvo VPN отключена. Установите актуальную версию.", "此 Zelvo VPN 构建已停用。请安装最新版本。",
          "تم تعطيل هذا الإصدار من Zelvo VPN. ثبّت الإصدار الحالي."}},
        {"common through the Telegram lookup", telegram("unauthorized"), signInAgain},
        {"Telegram", telegram("fresh_session_required"),
         {"Confirm your sign-in again before changing account security.",
          "Для изменения настроек подтвердите вход ещё раз.", "更改账户安全设置前，请重新确认登录。",
          "أكد تسجيل الدخول مرة أخرى قبل تغيير أمان الحساب."}},
        {"Telegram through the sign-in lookup", signIn("email_code_invalid"),
         {"Confirmation code is incorrect.", "Неверный код подтверждения.", "确认验证码不正确。", "رمز التأكيد غير صحيح."}},
        {"sign-in", signIn("rate_limited"),
         {"Too many attempts. Try again in a couple of minutes.", "Слишком много попыток. Попробуйте через пару минут.",
          "尝试次数过多。请几分钟后重试。", "محاولات كثيرة جدا. حاول بعد بضع دقائق."}},
        {"sign-in, shared row", signIn("account_device_not_found"),
         {"Could not update devices. Try again.", "Не получилось обновить устройства. Попробуйте ещё раз.",
          "无法更新设备。请重试。", "تعذر تحديث الأجهزة. حاول مرة أخرى."}},
        {"sign-in, revoked device", signIn("account_device_revoked"),
         {"This device was removed from the account. Sign in again.",
          "Это устройство удалено из аккаунта. Войдите снова.", "此设备已从账户中移除。请重新登录。",
          "تم حذف هذا الجهاز من الحساب. سجل الدخول مرة أخرى."}},
        {"payment", payment("unsupported_network"),
         {"Choose another payment network.", "Выберите другую сеть для оплаты.", "不支持此加密网络。",
          "شبكة العملات المشفرة هذه غير مدعومة."}},
        {"payment, shared row", payment("provider_config_unavailable"),
         {"Payment service is temporarily unavailable.", "Платёжный сервис временно недоступен.", "支付服务暂时不可用。",
          "خدمة الدفع غير متاحة مؤقتا."}},
        {"payment, last row", payment("apple_iap_unavailable"),
         {"No payment methods are available right now.", "Сейчас нет доступных способов оплаты.",
          "当前没有可用的支付方式。", "لا توجد طرق دفع متاحة الآن."}},
        // Whole paths: answers and thrown failures, down to each fallback.
        {"sign-in answer with a code", signInAnswer("device_limit_exceeded", ""),
         {"Choose an old device to remove and continue sign-in.",
          "Выберите старое устройство, которое нужно удалить, и продолжите вход.", "请选择要移除的旧设备，然后继续登录。",
          "اختر جهازا قديما لحذفه ثم تابع تسجيل الدخول."}},
        {"sign-in answer, code of another table", signInAnswer("insufficient_funds", ""), signInFallback},
        {"sign-in answer, message only", signInAnswer("", " Challenge Expired "), challengeExpired},
        {"sign-in answer, policy message", signInAnswer("", "client_update_required"), updateRequired},
        {"sign-in failure, status 16", signInThrown(thrown(GrpcError(16, "expired"))), signInAgain},
        {"sign-in failure, status 14", signInThrown(thrown(GrpcError(14, "down"))), signInFallback},
        {"payment answer, common code", paymentAnswer("unauthorized", ""), signInAgain},
        {"payment answer, code in capitals", paymentAnswer("PROMO_CODE_EXPIRED", ""), paymentFallback},
        {"payment answer, known message", paymentAnswer("", "insufficient funds"),
         {"Not enough balance on the account.", "Недостаточно средств на счёте.", "账户余额不足。",
          "الرصيد في الحساب غير كاف."}},
        {"payment failure, status 3", paymentThrown(thrown(GrpcError(3, "bad"))), checkData},
        {"payment failure, transport text", paymentThrown(Failure("SocketException: Connection refused")),
         paymentFallback},
    };

    // Must stay alive as long as the list below, which stores its address.
    const OtherLanguageTexts other;
    // Pairs each texts object with a pointer to the LocalizedText member it must produce. The last
    // pair is the rule for an unlisted language: value 42 must give the same column as Arabic.
    const std::vector<std::pair<const AppLocalizations*, const char* LocalizedText::*>> languages = {
        {&lookupAppLocalizations(AppLanguage::en), &LocalizedText::en},
        {&lookupAppLocalizations(AppLanguage::ru), &LocalizedText::ru},
        {&lookupAppLocalizations(AppLanguage::zh), &LocalizedText::zh},
        {&lookupAppLocalizations(AppLanguage::ar), &LocalizedText::ar},
        {&other, &LocalizedText::ar},
    };
    for (const auto& c : cases) {
        for (const auto& [texts, column] : languages) {
            // The language is shown as its number, so a failure with the last texts object reads,
            // for example, "common in language 42".
            SCOPED_TRACE(std::string(c.name) + " in language " + std::to_string(static_cast<int>(texts->language())));
            EXPECT_EQ(c.text(*texts).value_or("<none>").toStdString(), c.expected.*column);
        }
    }
}

// Checks whether a lookup answers at all, not what it says. Capitals or a leading space must make
// a code unknown, and a lookup must not answer from a table it isn't built on.
TEST(ErrorTextsTest, LookupsCompareCodesExactlyAndAskOnlyTheirOwnTables) {
    struct Case {
        std::function<std::optional<QString>(const AppLocalizations&, std::string_view)> lookup;
        // Used in the trace, since a std::function can't be printed.
        const char* lookupName;
        const char* code;
        bool hasText;
    };
    // The same code is put to several lookups to mark the borders between them:
    // telegram_challenge_used has no text in the common or payment lookup but has one in sign-in.
    // An empty code must find nothing.
    const std::vector<Case> cases = {
        {&commonErrorTextForCode, "common", "Unauthorized", false},
        {&commonErrorTextForCode, "common", " unauthorized", false},
        {&commonErrorTextForCode, "common", "telegram_challenge_used", false},
        {&commonErrorTextForCode, "common", "invalid_email", false},
        {&telegramErrorTextForCode, "telegram", "invalid_email", false},
        {&telegramErrorTextForCode, "telegram", "telegram_challenge_invalid", true},
        {&signInErrorTextForCode, "sign-in", "telegram_challenge_used", true},
        {&signInErrorTextForCode, "sign-in", "validation_failed", true},
        {&signInErrorTextForCode, "sign-in", "email_already_linked", false},  // left to the screens
        {&signInErrorTextForCode, "sign-in", "promo_code_invalid", false},
        {&paymentErrorTextForCode, "payment", "service_uninitialized", true},
        {&paymentErrorTextForCode, "payment", "telegram_challenge_used", false},
        {&paymentErrorTextForCode, "payment", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lookupName) + " / " + c.code);
        EXPECT_EQ(c.lookup(en(), c.code).has_value(), c.hasText);
    }
}

// A screen's own table, to show that it is asked before the common table.
std::optional<QString> screenTable(const AppLocalizations&, std::string_view code) {
    // Built once, on the first call. The unauthorized row differs on purpose from the common "Sign
    // in again.", so the sentence tells which table answered.
    static const std::map<std::string_view, QString> rows = {{"unauthorized", "Screen: sign in."},
                                                            {"insufficient_funds", "Screen: top up."}};
    const auto row = rows.find(code);
    // nullopt means "no row here" and lets describeError go on to the common table, as the
    // user_not_found case relies on.
    if (row == rows.end()) return std::nullopt;
    return row->second;
}

TEST(ErrorTextsTest, DescribeErrorOfThrownFailures) {
    // Equal to no sentence in the tables, so a fallback can't be mistaken for a real answer.
    const QString fallback = "Fallback.";
    struct Case {
        const char* name;
        // Covers three kinds of input: a thrown exception, plain text, and a null exception_ptr,
        // which must give the fallback.
        Failure failure;
        // nullptr stands for a screen without its own table. The common table still answers then:
        // status 7 gives "Sign in again."
        ErrorTextLookup lookup;
        QString expected;
    };
    // A known message outranks the status: status 16 with "insufficient funds" gives "Screen: top
    // up.", while status 16 with an empty message counts as unauthorized and gives "Screen: sign
    // in." Status 2 with a readable sentence still gives the fallback, though an Error with such a
    // sentence shows it.
    const std::vector<Case> cases = {
        // A code: the screen's table, then the common table, then the fallback.
        {"screen table first", thrown(GrpcError(16, "")), &screenTable, "Screen: sign in."},
        {"common table next", thrown(GrpcError(16, "user not found")), &screenTable, "User was not found."},
        {"no lookup at all", thrown(GrpcError(7, "denied")), nullptr, "Sign in again."},
        {"code in no table", thrown(GrpcError(9, "promo code is invalid")), &screenTable, fallback},
        {"message code beats the status", thrown(GrpcError(16, "insufficient funds")), &screenTable, "Screen: top up."},
        {"policy code in an exception", thrown(Error("denied: client_version_blocked")), nullptr,
         "This Zelvo VPN build has been disabled. Install the current version."},
        // No code: a gRPC error never shows its message.
        {"gRPC, readable message", thrown(GrpcError(2, "The server is being upgraded.")), &screenTable, fallback},
        {"gRPC, unavailable", thrown(GrpcError(14, "failed to connect to all addresses")), &screenTable, fallback},
        {"gRPC, deadline", thrown(GrpcError(4, "Deadline Exceeded")), nullptr, fallback},
        // No code: the client's own sentences are shown without their prefixes.
        {"exception sentence", thrown(Error("Your device clock is wrong.")), nullptr, "Your device clock is wrong."},
        {"format sentence", thrown(FormatError("The answer was not valid.")), nullptr, "The answer was not valid."},
        {"state sentence", thrown(StateError("Нет сессии.")), nullptr, "Нет сессии."},
        {"payment error", thrown(PaymentError("Enter a promo code.", "promo_code_required")), nullptr,
         "Enter a promo code."},
        {"plain text", Failure("  A sentence.  "), nullptr, "A sentence."},
        {"empty text", Failure(""), nullptr, fallback},
        {"nothing caught", Failure(std::exception_ptr()), nullptr, fallback},
        // No code: transport texts never reach the screen.
        {"status code 404", thrown(Error("Request failed with status code 404")), nullptr, fallback},
        {"connection closed", thrown(std::runtime_error("Connection closed while receiving data")), nullptr, fallback},
        {"socket exception", Failure("SocketException: Connection refused"), nullptr, fallback},
        {"socket exception thrown", thrown(Error("SocketException: Connection refused (errno = 111)")), nullptr,
         fallback},
        {"http exception", thrown(std::runtime_error("HttpException: Internal Server Error, uri = https://api/")),
         nullptr, fallback},
        {"time-out", thrown(TimeoutError(std::chrono::seconds(8), "GetMe")), nullptr, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeError(c.failure, fallback, c.lookup, en()).toStdString(), c.expected.toStdString());
    }
}

// An answer brings its code and message as separate strings, and the rules are stricter than for
// thrown failures: unknown text is never shown, however readable.
TEST(ErrorTextsTest, DescribeResponseErrorOfUnsuccessfulAnswers) {
    const QString fallback = "Fallback.";
    struct Case {
        const char* name;
        std::string errorCode;
        std::string message;
        // With nullptr, a code goes straight to the fallback, but a known message may still be
        // answered by the common table.
        ErrorTextLookup lookup;
        QString expected;
    };
    // Codes are trimmed, so " insufficient_funds " is found and "  " counts as no code. With
    // screenTable, the code user_not_found gives the fallback, while the message "user not found"
    // reaches the common table and gets its sentence.
    const std::vector<Case> cases = {
        // A code asks the lookup only: the common table answers only through it.
        {"screen code", " insufficient_funds ", "", &screenTable, "Screen: top up."},
        {"common code, lookup without it", "user_not_found", "", &screenTable, fallback},
        {"common code, lookup that asks it", "user_not_found", "", &signInErrorTextForCode, "User was not found."},
        {"code beats the message", "invalid_amount", "unauthorized", &screenTable, fallback},
        {"no lookup", "unauthorized", "", nullptr, fallback},
        // Without a code, a known server message: the lookup, then the common table.
        {"message, screen table", "", "Insufficient Funds", &screenTable, "Screen: top up."},
        {"message, common table", "  ", "user not found", &screenTable, "User was not found."},
        {"message, common table without lookup", "", "unauthorized", nullptr, "Sign in again."},
        {"message of no table", "", "deposit not found", &screenTable, fallback},
        // The policy search and any other message give the fallback.
        {"policy marker inside a message", "", "denied: client_update_required", &signInErrorTextForCode, fallback},
        {"unknown message", "", "Something broke.", &signInErrorTextForCode, fallback},
        {"transport message", "", "gRPC Error (code: 14)", &signInErrorTextForCode, fallback},
        {"nothing", "", "", &signInErrorTextForCode, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is the last argument, after the texts, unlike its place in Case. Both it and
        // the code are std::string, so swapping them would still compile.
        EXPECT_EQ(describeResponseError(c.errorCode, fallback, c.lookup, en(), c.message).toStdString(),
                  c.expected.toStdString());
    }
}

// The sentence is resolved when the error is made, in the language passed in, while the code is
// kept untouched for callers.
TEST(PaymentErrorTest, ResponseGivesLocalisedMessageAndCodeAsReceived) {
    struct Case {
        std::string errorCode, message;
        AppLanguage language;
        std::string expectedMessage;
    };
    // The first row needs both halves: the spaces are ignored to find the sentence, yet code()
    // must return them. In the third row the message is recognised, but code() stays empty because
    // none was received.
    const std::vector<Case> cases = {
        {" promo_code_expired ", "", AppLanguage::en, "This promo code has expired."},
        {"promo_code_expired", "", AppLanguage::ru, "Срок действия промокода истёк."},
        {"", "insufficient funds", AppLanguage::zh, "账户余额不足。"},
        {"", "Something broke.", AppLanguage::ar, "تعذرت معالجة الدفع. حاول مرة أخرى."},
        {"", "", AppLanguage::en, "Could not process the payment. Try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorCode + " / " + c.message);
        const auto& texts = lookupAppLocalizations(c.language);
        const PaymentError error = PaymentError::forResponse(c.errorCode, c.message, texts);
        // message(), textForm() and what() must all give the same sentence, so no type name or
        // code may be added to any of them.
        EXPECT_EQ(error.message(), c.expectedMessage);
        EXPECT_EQ(error.code(), c.errorCode);
        EXPECT_EQ(error.textForm(), c.expectedMessage);
        // what() returns a C string, so EXPECT_STREQ compares the characters; EXPECT_EQ on two
        // pointers would compare addresses.
        EXPECT_STREQ(error.what(), c.expectedMessage.c_str());
        EXPECT_EQ(error.typeName(), "PaymentError");
        // Shown again through the payment texts, it reads the same.
        EXPECT_EQ(paymentErrorTextFor(thrown(error), texts).toStdString(),
                  c.expectedMessage);
    }
}

}  // namespace
}  // namespace zelvo
