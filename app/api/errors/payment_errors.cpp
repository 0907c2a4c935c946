/*
 * Turns payment-gateway failures into sentences in the user's language. A code is looked up in the
 * shared table first and then in a payment table kept for the whole run, and a general payment
 * sentence is handed along as the fallback. Two routes use this lookup: one starts from a caught
 * failure, the other from the errorCode and message of an answer. PaymentError::forResponse takes
 * the second route, so the error carries finished text before it is thrown. The overloads without
 * a texts object read the current language at the moment of the call.
 */
#include "app/api/errors/payment_errors.h"

#include "app/api/errors/code_text_table.h"

namespace zelvo {
namespace {

// A row pairs one or more codes with a sentence in English, Russian, Chinese and Arabic, in that
// order, and paymentFallbackText lists its languages the same way. Codes in one row share the
// text: "request_required" and "validation_failed" both give "Check the entered data." A
// translation put in the wrong position still compiles and appears under the wrong language.
const CodeTextTable& paymentTable() {
    // A function-local static is built once, on the first call, with the language's thread-safe
    // initialisation, so the returned reference stays valid for later calls.
    static const CodeTextTable table{
        {{"insufficient_funds"},
         {"Not enough balance on the account.",
          "Недостаточно средств на счёте.",
          "账户余额不足。",
          "الرصيد في الحساب غير كاف."}},
        {{"invalid_amount"},
         {"Enter a valid payment amount.",
          "Введите корректную сумму платежа.",
          "请输入有效的支付金额。",
          "أدخل مبلغا صالحا للدفع."}},
        {{"promo_code_required"},
         {"Enter a promo code.",
          "Введите промокод.",
          "请输入优惠码。",
          "أدخل رمزا ترويجيا."}},
        {{"promo_code_invalid"},
         {"This promo code does not work.",
          "Этот промокод не сработал.",
          "此优惠码不可用。",
          "هذا الرمز الترويجي غير صالح."}},
        {{"promo_code_expired"},
         {"This promo code has expired.",
          "Срок действия промокода истёк.",
          "此优惠码已过期。",
          "انتهت صلاحية هذا الرمز الترويجي."}},
        {{"promo_code_exhausted"},
         {"This promo code has already run out.",
          "Лимит этого промокода уже закончился.",
          "此优惠码名额已用完。",
          "نفد حد استخدام هذا الرمز الترويجي."}},
        {{"promo_code_subscription_mismatch"},
         {"This code is not available for this plan.",
          "Этот промокод не действует для выбранного тарифа.",
          "此代码不适用于当前套餐。",
          "هذا الرمز غير متاح لهذه الخطة."}},
        {{"request_required", "validation_failed"},
         {"Check the entered data.",
          "Проверьте введённые данные.",
          "请检查输入的数据。",
          "تحقق من البيانات المدخلة."}},
        {{"payment_method_unavailable"},
         {"No payment methods are available right now.",
          "Сейчас нет доступных способов оплаты.",
          "当前没有可用的支付方式。",
          "لا توجد طرق دفع متاحة الآن."}},
        {{"provider_disabled"},
         {"This payment method is temporarily unavailable.",
          "Этот способ оплаты сейчас недоступен.",
          "此支付方式暂时不可用。",
          "طريقة الدفع هذه غير متاحة مؤقتا."}},
        {{"provider_unavailable", "provider_config_unavailable", "service_unavailable", "service_uninitialized"},
         {"Payment service is temporarily unavailable.",
          "Платёжный сервис временно недоступен.",
          "支付服务暂时不可用。",
          "خدمة الدفع غير متاحة مؤقتا."}},
        {{"provider_init_failed"},
         {"Could not open payment. Try again.",
          "Не получилось открыть оплату. Попробуйте ещё раз.",
          "无法创建支付。请重试。",
          "تعذر إنشاء الدفع. حاول مرة أخرى."}},
        {{"unsupported_network"},
         {"Choose another payment network.",
          "Выберите другую сеть для оплаты.",
          "不支持此加密网络。",
          "شبكة العملات المشفرة هذه غير مدعومة."}},
        {{"deposit_not_found"},
         {"Payment was not found.",
          "Платёж не найден.",
          "未找到支付。",
          "لم يتم العثور على الدفع."}},
        {{"card_bind_failed"},
         {"Could not bind the card.",
          "Не удалось привязать карту.",
          "无法绑定银行卡。",
          "تعذر ربط البطاقة."}},
        {{"card_remove_failed"},
         {"Could not remove the card.",
          "Не удалось удалить карту.",
          "无法移除银行卡。",
          "تعذر حذف البطاقة."}},
        {{"card_status_failed"},
         {"Could not check card binding.",
          "Не удалось проверить привязку карты.",
          "无法检查银行卡绑定状态。",
          "تعذر التحقق من ربط البطاقة."}},
        {{"subscription_not_found"},
         {"Subscription plan was not found.",
          "Тариф не найден.",
          "未找到订阅套餐。",
          "لم يتم العثور على خطة الاشتراك."}},
        {{"subscription_required"},
         {"Choose a subscription plan.",
          "Выберите тариф.",
          "请选择订阅套餐。",
          "اختر خطة اشتراك."}},
        {{"free_subscription_only_new_users"},
         {"The free plan is available only to new users.",
          "Бесплатный тариф доступен только новым пользователям.",
          "免费套餐仅适用于新用户。",
          "الخطة المجانية متاحة للمستخدمين الجدد فقط."}},
        {{"payment_publisher_unavailable", "payment_provider_required", "payment_payload_invalid", "apple_iap_invalid",
          "apple_iap_already_used"},
         {"Could not process the payment. Try again.",
          "Не удалось обработать платёж. Попробуйте ещё раз.",
          "无法处理支付。请重试。",
          "تعذرت معالجة الدفع. حاول مرة أخرى."}},
        {{"apple_iap_unavailable"},
         {"No payment methods are available right now.",
          "Сейчас нет доступных способов оплаты.",
          "当前没有可用的支付方式。",
          "لا توجد طرق دفع متاحة الآن."}},
    };
    return table;
}

}  // namespace

// The text is fixed here in the language of `texts`; switching language later does not change an
// error already made. The code is copied into an owned string because the view may point into an
// answer that is gone by the time the error is caught.
PaymentError PaymentError::forResponse(std::string_view errorCode, std::string_view message,
                                       const AppLocalizations& texts) {
    return PaymentError(paymentErrorMessage(errorCode, message, texts).toStdString(), std::string(errorCode));
}

// The same four sentences stand in the table row that begins with "payment_publisher_unavailable",
// so a new wording has to go into both places to keep them alike.
QString paymentFallbackText(const AppLocalizations& texts) {
    return pick(texts, {"Could not process the payment. Try again.", "Не удалось обработать платёж. Попробуйте ещё раз.",
                        "无法处理支付。请重试。", "تعذرت معالجة الدفع. حاول مرة أخرى."});
}

// The order settles duplicates: a code present in both tables gets the shared sentence, and a
// payment row cannot override it. If the shared table has no "promo_code_expired", the second
// lookup gives "This promo code has expired." in English.
std::optional<QString> paymentErrorTextForCode(const AppLocalizations& texts, std::string_view code) {
    if (auto text = commonErrorTextForCode(texts, code)) return text;
    return paymentTable().textFor(texts, code);
}

QString paymentErrorTextFor(const Failure& failure, const AppLocalizations& texts) {
    return describeError(failure, paymentFallbackText(texts), &paymentErrorTextForCode, texts);
}

QString paymentErrorTextFor(const Failure& failure) { return paymentErrorTextFor(failure, currentAppLocalizations()); }

QString paymentErrorMessage(std::string_view errorCode, std::string_view message, const AppLocalizations& texts) {
    // The answer's message goes last here although this function takes it second. Both it and the
    // code are string views, so swapping them would compile and look up the message as a code.
    return describeResponseError(errorCode, paymentFallbackText(texts), &paymentErrorTextForCode, texts, message);
}

QString paymentErrorMessage(std::string_view errorCode, std::string_view message) {
    return paymentErrorMessage(errorCode, message, currentAppLocalizations());
}

}  // namespace zelvo
