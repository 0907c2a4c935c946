/*
 * Turns the outcome of an account change, be it an answer or a failed call, into an
 * AccountActionResult. A successful answer keeps its own message, while refusals and failures go
 * to the shared error describers, which are handed the fallback sentence and the code lookup
 * defined here. The language is read from currentAppLocalizations() when the result is made, so a
 * result already built keeps its text after a language switch.
 */
#include "app/account/security/account_action_result.h"

#include "app/api/errors/code_text_table.h"
#include "app/api/errors/error_texts.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

const CodeTextTable& accountActionTable() {
    // Built once, by the first lookup that gets this far; the returned reference stays valid
    // because the table is static.
    static const CodeTextTable table{
        {{"fresh_session_required"},
         {"Confirm your sign-in again before changing account security.",
          "Для изменения настроек подтвердите вход ещё раз.",
          "更改账户安全设置前，请重新确认登录。",
          "أكد تسجيل الدخول مرة أخرى قبل تغيير أمان الحساب."}},
        {{"invalid_email"},
         {"Enter a valid email address.", "Введите корректный email.", "请输入有效的邮箱。",
          "أدخل بريدا إلكترونيا صالحا."}},
        {{"email_already_linked"},
         {"This email is already linked to another profile.", "Этот email уже привязан к другому профилю.",
          "此邮箱已绑定到另一个资料。", "هذا البريد الإلكتروني مرتبط بملف آخر بالفعل."}},
        {{"email_send_failed"},
         {"Could not send the email code.", "Не удалось отправить код на email.", "无法发送邮箱验证码。",
          "تعذر إرسال رمز البريد الإلكتروني."}},
        {{"email_code_not_found"},
         {"Code was not found or has expired.", "Код не найден или истёк.", "验证码不存在或已过期。",
          "لم يتم العثور على الرمز أو انتهت صلاحيته."}},
        {{"email_code_invalid"},
         {"Confirmation code is incorrect.", "Неверный код подтверждения.", "确认验证码不正确。",
          "رمز التأكيد غير صحيح."}},
        {{"login_already_taken"},
         {"This username is already taken.", "Этот логин уже занят.", "此用户名已被占用。",
          "اسم المستخدم هذا مستخدم بالفعل."}},
        {{"invalid_login"},
         {"Enter a valid username.", "Введите корректный логин.", "请输入有效的用户名。", "أدخل اسم مستخدم صالحا."}},
        {{"invalid_password"},
         {"Enter a valid password.", "Введите корректный пароль.", "请输入有效的密码。", "أدخل كلمة مرور صالحة."}},
    };
    return table;
}

}  // namespace

AccountActionResult AccountActionResult::fromResponse(std::string_view errorCode, std::string_view message,
                                                      bool success) {
    AccountActionResult result;
    result.success = success;
    result.errorCode = std::string(errorCode);
    if (success) {
        // A string_view need not end in a zero byte, so the length is passed along; with the
        // pointer alone fromUtf8 would read on until it met one.
        result.message = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    } else {
        const AppLocalizations& texts = currentAppLocalizations();
        result.message = describeResponseError(errorCode, accountActionFallbackText(texts),
                                               &accountActionErrorTextForCode, texts, message);
    }
    return result;
}

AccountActionResult AccountActionResult::fromError(const Failure& failure) {
    // The success flag is left at its default of false, which is what marks this result as failed.
    AccountActionResult result;
    result.message = accountActionErrorText(failure);
    result.errorCode = errorCodeOf(failure).value_or(std::string());
    return result;
}

std::optional<QString> accountActionErrorTextForCode(const AppLocalizations& texts, std::string_view code) {
    // The first lookup that knows the code wins, so an entry of the account table is used only
    // when neither the common nor the Telegram texts have one for the same code.
    if (auto common = commonErrorTextForCode(texts, code)) return common;
    if (auto telegram = telegramErrorTextForCode(texts, code)) return telegram;
    return accountActionTable().textFor(texts, code);
}

QString accountActionErrorText(const Failure& failure) {
    const AppLocalizations& texts = currentAppLocalizations();
    return describeError(failure, accountActionFallbackText(texts), &accountActionErrorTextForCode, texts);
}

QString accountActionFallbackText(const AppLocalizations& texts) {
    return pick(texts, {"Could not complete the account action. Try again.",
                        "Не получилось выполнить действие с аккаунтом. Попробуйте ещё раз.",
                        "无法完成账户操作。请重试。", "تعذر إكمال إجراء الحساب. حاول مرة أخرى."});
}

bool isFreshSessionRequired(std::string_view errorCode, std::string_view message) {
    // The code must match exactly, letter case included, once blanks around it are trimmed. The
    // message test below is looser: it ignores case and accepts the phrase anywhere, so "A Fresh
    // Session is needed" matches, but "fresh_session" does not, as the search wants a space
    // between the words.
    if (trim(errorCode) == "fresh_session_required") return true;
    const QString lowered = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())).toLower();
    return lowered.contains(QStringLiteral("fresh session"));
}

}  // namespace zelvo
