/*
 * Turns an error code or a failure into one localised sentence. Three tables form a chain: the
 * sign-in lookup asks the Telegram lookup first, which asks the common table first, so the earlier
 * table wins when a code is in two of them. describeError starts from a caught failure and
 * describeResponseError from an answer's code and message; both take the caller's lookup and
 * fallback. The signIn... functions bind these two to the sign-in chain and its fallback sentence.
 * The tables are built on first use and never change afterwards.
 */
#include "app/api/errors/error_texts.h"

#include <vector>

#include "app/api/errors/code_text_table.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// The texts of each row stand in the order English, Russian, Chinese, Arabic, and a new row must
// keep it. The codes are views of string literals, so they stay valid as long as the table does.
const CodeTextTable& commonTable() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together, so the returned reference stays valid for later callers.
    static const CodeTextTable table{
        {{"user_not_found"},
         {"User was not found.",
          "Пользователь не найден.",
          "未找到用户。",
          "لم يتم العثور على المستخدم."}},
        {{"unauthorized"},
         {"Sign in again.",
          "Войдите в аккаунт ещё раз.",
          "请重新登录账号。",
          "سجل الدخول إلى الحساب مرة أخرى."}},
        {{"account_device_revoked"},
         {"This device was removed from the account. Sign in again.",
          "Это устройство удалено из аккаунта. Войдите снова.",
          "此设备已从账户中移除。请重新登录。",
          "تم حذف هذا الجهاز من الحساب. سجل الدخول مرة أخرى."}},
        {{"client_update_required", "client_capability_disabled"},
         {"This version is no longer supported. Update Zelvo VPN to continue.",
          "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить.",
          "当前版本已不再受支持。请更新 Zelvo VPN 后继续。",
          "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."}},
        {{"client_version_blocked"},
         {"This Zelvo VPN build has been disabled. Install the current version.",
          "Эта сборка Zelvo VPN отключена. Установите актуальную версию.",
          "此 Zelvo VPN 构建已停用。请安装最新版本。",
          "تم تعطيل هذا الإصدار من Zelvo VPN. ثبّت الإصدار الحالي."}},
        {{"service_unavailable", "service_uninitialized"},
         {"Payment service is temporarily unavailable.",
          "Платёжный сервис временно недоступен.",
          "支付服务暂时不可用。",
          "خدمة الدفع غير متاحة مؤقتا."}},
    };
    return table;
}

// Holds the texts for the telegram_ codes that serverMessageToErrorCode produces, plus a few
// confirmation codes. The server message "invalid confirmation code" becomes email_code_invalid
// and finds its text here, even when the sign-in lookup is asked.
const CodeTextTable& telegramTable() {
    static const CodeTextTable table{
        {{"telegram_challenge_not_found"},
         {"Telegram sign-in code was not found. Request a new code.",
          "Код Telegram входа не найден. Запросите новый код.",
          "未找到 Telegram 登录代码。请请求新的代码。",
          "لم يتم العثور على رمز تسجيل الدخول عبر Telegram. اطلب رمزا جديدا."}},
        {{"telegram_challenge_expired"},
         {"Telegram sign-in code has expired. Request a new code.",
          "Код Telegram входа истёк. Запросите новый код.",
          "Telegram 登录代码已过期。请请求新的代码。",
          "انتهت صلاحية رمز تسجيل الدخول عبر Telegram. اطلب رمزا جديدا."}},
        {{"telegram_challenge_used"},
         {"This Telegram sign-in code has already been used.",
          "Этот код Telegram входа уже был использован.",
          "此 Telegram 登录代码已被使用。",
          "تم استخدام رمز تسجيل الدخول عبر Telegram هذا من قبل."}},
        {{"telegram_challenge_pending"},
         {"Confirm sign-in in Telegram, then return to the app.",
          "Подтвердите вход в Telegram и вернитесь в приложение.",
          "请先在 Telegram 中确认登录，然后返回应用。",
          "أكد تسجيل الدخول في Telegram ثم ارجع إلى التطبيق."}},
        {{"telegram_challenge_incomplete"},
         {"Telegram sign-in confirmation is incomplete.",
          "Подтверждение Telegram входа не завершено.",
          "Telegram 登录确认未完成。",
          "تأكيد تسجيل الدخول عبر Telegram غير مكتمل."}},
        {{"telegram_linked_elsewhere"},
         {"This Telegram account is already linked to another profile.",
          "Этот Telegram аккаунт уже привязан к другому профилю.",
          "此 Telegram 账号已绑定到另一个资料。",
          "حساب Telegram هذا مرتبط بملف آخر بالفعل."}},
        {{"telegram_challenge_invalid", "email_code_invalid"},
         {"Confirmation code is incorrect.",
          "Неверный код подтверждения.",
          "确认验证码不正确。",
          "رمز التأكيد غير صحيح."}},
        {{"fresh_session_required"},
         {"Confirm your sign-in again before changing account security.",
          "Для изменения настроек подтвердите вход ещё раз.",
          "更改账户安全设置前，请重新确认登录。",
          "أكد تسجيل الدخول مرة أخرى قبل تغيير أمان الحساب."}},
    };
    return table;
}

// account_device_revoked belongs to the sign-in codes too; the common table answers it first.
const CodeTextTable& signInTable() {
    // The validation_failed row also serves gRPC status 3 when its message is unknown: errorCodeOf
    // turns that status into the code, and the user reads "Check the entered data."
    static const CodeTextTable table{
        {{"invalid_email"},
         {"Enter a valid email address.",
          "Введите корректный email.",
          "请输入有效的邮箱。",
          "أدخل بريدا إلكترونيا صالحا."}},
        {{"rate_limited"},
         {"Too many attempts. Try again in a couple of minutes.",
          "Слишком много попыток. Попробуйте через пару минут.",
          "尝试次数过多。请几分钟后重试。",
          "محاولات كثيرة جدا. حاول بعد بضع دقائق."}},
        {{"email_send_failed"},
         {"Could not send the email code.",
          "Не удалось отправить код на email.",
          "无法发送邮箱验证码。",
          "تعذر إرسال رمز البريد الإلكتروني."}},
        {{"invalid_credentials"},
         {"Login, password, or code is incorrect.",
          "Неверный логин, пароль или код.",
          "用户名、密码或验证码不正确。",
          "اسم المستخدم أو كلمة المرور أو الرمز غير صحيح."}},
        {{"invalid_sso_token"},
         {"Could not verify Apple or Google sign-in. Try again.",
          "Не удалось проверить вход через Apple или Google. Попробуйте ещё раз.",
          "无法验证 Apple 或 Google 登录。请重试。",
          "تعذر التحقق من تسجيل الدخول عبر Apple أو Google. حاول مرة أخرى."}},
        {{"validation_failed", "request_required"},
         {"Check the entered data.",
          "Проверьте введённые данные.",
          "请检查输入的数据。",
          "تحقق من البيانات المدخلة."}},
        {{"device_limit_exceeded"},
         {"Choose an old device to remove and continue sign-in.",
          "Выберите старое устройство, которое нужно удалить, и продолжите вход.",
          "请选择要移除的旧设备，然后继续登录。",
          "اختر جهازا قديما لحذفه ثم تابع تسجيل الدخول."}},
        {{"device_limit_ticket_invalid", "account_device_required", "account_device_not_found"},
         {"Could not update devices. Try again.",
          "Не получилось обновить устройства. Попробуйте ещё раз.",
          "无法更新设备。请重试。",
          "تعذر تحديث الأجهزة. حاول مرة أخرى."}},
    };
    return table;
}

std::optional<QString> lookUp(const ErrorTextLookup& lookup, const AppLocalizations& texts, std::string_view code) {
    // Calling an empty std::function throws std::bad_function_call, so a caller without its own
    // table is answered here with none.
    if (!lookup) return std::nullopt;
    return lookup(texts, code);
}

// The lookup's text, else the common text, else the fallback.
QString textForCode(std::string_view code, const QString& fallback, const ErrorTextLookup& lookup,
                    const AppLocalizations& texts) {
    // The lookup goes first so that a screen can replace a common text with its own wording for
    // the same code.
    if (auto text = lookUp(lookup, texts, code)) return *text;
    if (auto text = commonErrorTextForCode(texts, code)) return *text;
    // Reached for a code that no table lists. With the sign-in lookup, insufficient_funds ends
    // here.
    return fallback;
}

}  // namespace

// The code is compared as given, so it must already be trimmed and lower-case: " unauthorized" or
// "Unauthorized" finds nothing.
std::optional<QString> commonErrorTextForCode(const AppLocalizations& texts, std::string_view code) {
    return commonTable().textFor(texts, code);
}

std::optional<QString> telegramErrorTextForCode(const AppLocalizations& texts, std::string_view code) {
    // A row added to the Telegram table for a code the common table already lists would never be
    // shown through this chain.
    if (auto text = commonErrorTextForCode(texts, code)) return text;
    return telegramTable().textFor(texts, code);
}

std::optional<QString> signInErrorTextForCode(const AppLocalizations& texts, std::string_view code) {
    // Passing through the Telegram lookup brings in the common table too, so the sign-in lookup
    // alone covers all three tables.
    if (auto text = telegramErrorTextForCode(texts, code)) return text;
    return signInTable().textFor(texts, code);
}

QString describeError(const Failure& failure, const QString& fallback, const ErrorTextLookup& lookup,
                      const AppLocalizations& texts) {
    // Asked before the transport check, because a gRPC error may carry a code with a useful text.
    // Once a code is found the message is never shown: a code without a text gives the fallback.
    if (auto code = errorCodeOf(failure)) return textForCode(*code, fallback, lookup, texts);
    // Keeps raw transport texts off the screen, so it must stay ahead of the line that shows the
    // message. GrpcError(14, "connect failed") has no code and stops here.
    if (isTransportFailure(failure)) return fallback;
    // An error the client raised itself with a readable sentence is shown as that sentence.
    const std::string message = errorMessageOf(failure);
    // The message has lost its technical prefixes: "Bad state: No account" shows "No account". It
    // is empty for a null exception pointer or a blank text, and the fallback takes its place.
    return message.empty() ? fallback : QString::fromStdString(message);
}

QString describeResponseError(std::string_view errorCode, const QString& fallback, const ErrorTextLookup& lookup,
                              const AppLocalizations& texts, std::string_view message) {
    const std::string_view code = trim(errorCode);
    // The common table is not asked here. With an empty lookup the code "unauthorized" gives the
    // fallback, while a blank code with the message "Unauthorized" gives "Sign in again."
    if (!code.empty()) return lookUp(lookup, texts, code).value_or(fallback);
    // Only a whole known message counts. Unlike errorCodeOf, this does not search for a policy
    // code inside a longer message, and the unknown message itself is not shown.
    const auto messageCode = serverMessageToErrorCode(message);
    if (!messageCode) return fallback;
    return textForCode(*messageCode, fallback, lookup, texts);
}

QString signInFallbackText(const AppLocalizations& texts) {
    // The four texts follow the same language order as the table rows.
    return pick(texts, {"Could not complete sign-in. Try again.", "Не удалось выполнить вход. Попробуйте ещё раз.",
                        "无法完成登录。请重试。", "تعذر إكمال تسجيل الدخول. حاول مرة أخرى."});
}

QString signInErrorTextFor(const Failure& failure, const AppLocalizations& texts) {
    // The sign-in lookup already contains the common table, so the second step in textForCode
    // finds nothing new for this caller.
    return describeError(failure, signInFallbackText(texts), &signInErrorTextForCode, texts);
}

// The current texts are asked for at each call and not held between calls.
QString signInErrorTextFor(const Failure& failure) { return signInErrorTextFor(failure, currentAppLocalizations()); }

QString signInErrorMessage(std::string_view errorCode, std::string_view message, const AppLocalizations& texts) {
    // A given code goes to the lookup alone, and common codes still get their text because the
    // sign-in chain includes them: "unauthorized" gives "Sign in again." With a blank code, the
    // message "Bad creds" becomes invalid_credentials and gives that row's text.
    return describeResponseError(errorCode, signInFallbackText(texts), &signInErrorTextForCode, texts, message);
}

// For callers that hold no texts object; the result is otherwise the same as with the
// three-argument form.
QString signInErrorMessage(std::string_view errorCode, std::string_view message) {
    return signInErrorMessage(errorCode, message, currentAppLocalizations());
}

}  // namespace zelvo
