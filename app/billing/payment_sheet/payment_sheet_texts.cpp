/*
 * Turns the payment sheet's state into the words shown on it. The functions take the state by
 * const reference and keep nothing between calls, so the view can ask again after any change and
 * get the text for that moment. What is being paid decides most of the wording: an extra device
 * seat, a traffic package, a plan, or, when none of these is set, a balance top-up. Where a figure
 * can be appended at one end, a variant is picked from a list; where it sits inside the sentence,
 * a switch on the language builds the whole sentence.
 */
#include "app/billing/payment_sheet/payment_sheet_texts.h"

#include <QUrl>

#include "app/api/errors/payment_errors.h"
#include "app/billing/plans/plan_names.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo::payment_texts {
namespace {

// The bare figure of the amount, without a currency sign. Callers add " ₽" themselves, because its
// place in the sentence differs from text to text.
QString amountOf(const PaymentSheetState& state) { return QString::fromStdString(state.normalizedAmount()); }

// The variants stand in the order English, Russian, Chinese, Arabic throughout. Swapping two
// entries of a list still compiles and shows the wrong language.
QString text(const AppLocalizations& texts, const LocalizedText& variants) { return pick(texts, variants); }

}  // namespace

QString trafficPackageTitle(const TrafficPackageView& package, const AppLocalizations& texts) {
    // The English name goes first only for an English interface. A package with the name "Пакет"
    // and the English name "Pack" is "Pack" in English and "Пакет" in the other three languages.
    if (texts.language() == AppLanguage::en && !package.displayNameEn.empty())
        return QString::fromStdString(package.displayNameEn);
    if (!package.displayName.empty()) return QString::fromStdString(package.displayName);
    if (!package.displayNameEn.empty()) return QString::fromStdString(package.displayNameEn);
    return QString::fromStdString(package.packageId);
}

QString sheetTitle(const PaymentSheetState& state, const AppLocalizations& texts) {
    const auto& request = state.request();
    // The package is tested before the plan, so a request that carries both is titled by the
    // package.
    if (request.trafficPackage) return trafficPackageTitle(*request.trafficPackage, texts);
    if (request.plan)
        return text(texts, {"Pay for ", "Оплатить ", "支付 ", "دفع "}) + planDisplayName(texts, *request.plan);
    return text(texts, {"Top up account", "Пополнить счёт", "充值账户", "شحن الحساب"});
}

QString headerTitle(const PaymentSheetState& state, const AppLocalizations& texts) {
    switch (state.step()) {
    case PaymentStep::loading:
        return text(texts, {"Processing...", "Обработка...", "处理中...", "جار المعالجة..."});
    case PaymentStep::success:
        // The header asks paymentCreated(), while resultTitle and resultMessage ask
        // showsPaymentCreated(). They are separate questions to the state, so a change to one does
        // not carry over to the other.
        return state.paymentCreated() ? text(texts, {"Payment created", "Платёж создан", "付款已创建", "تم إنشاء الدفع"})
                                      : text(texts, {"Done!", "Готово!", "完成！", "تم!"});
    case PaymentStep::error:
        return text(texts, {"Error", "Ошибка", "错误", "خطأ"});
    // Both steps leave the switch and take the sheet title. A step added to the enum without a
    // case here would end there too.
    case PaymentStep::method:
    case PaymentStep::form:
        break;
    }
    return sheetTitle(state, texts);
}

QString amountLabel(const PaymentSheetState& state, const AppLocalizations& texts) {
    // The seat is asked about first, then the package, then the plan; the last line is reached
    // only by a plain top-up. A new kind of payment needs its own test above that line, or it is
    // labelled as a top-up.
    if (state.isExtraDeviceSeat())
        return text(texts, {"Device seat price (₽)", "Стоимость места (₽)", "设备名额价格 (₽)", "سعر مقعد الجهاز (₽)"});
    if (state.request().trafficPackage)
        return text(texts, {"Traffic package price (₽)", "Цена пакета трафика (₽)", "流量包价格 (₽)", "سعر باقة البيانات (₽)"});
    if (state.request().plan)
        return text(texts, {"Subscription price (₽)", "Стоимость подписки (₽)", "订阅价格 (₽)", "سعر الاشتراك (₽)"});
    return text(texts, {"Top-up amount (₽)", "Сумма пополнения (₽)", "充值金额 (₽)", "مبلغ الشحن (₽)"});
}

QString primaryButtonLabel(const PaymentSheetState& state, const AppLocalizations& texts) {
    const auto& request = state.request();
    // A top-up is what remains when there is no plan, no package and no seat. It changes the verb
    // from "Pay" to "Top up" below.
    const bool topUp = !request.plan && !request.trafficPackage && !state.isExtraDeviceSeat();
    // Without a valid amount the label carries no figure. The view disables the button by the same
    // hasValidAmount() test, so the short label and the disabled button go together.
    if (!state.hasValidAmount()) return topUp ? text(texts, {"Top up", "Пополнить", "充值", "شحن"}) : text(texts, {"Pay", "Оплатить", "支付", "دفع"});
    const QString amount = amountOf(state);
    // This comes after the amount test, so the Telegram Stars wording appears only once the amount
    // is valid. It names no sum in roubles.
    if (state.method() == kMethodTelegramStars)
        return text(texts, {"Continue with Telegram Stars", "Продолжить с Telegram Stars", "继续使用 Telegram Stars",
                            "المتابعة مع Telegram Stars"});
    // The figure stands in the middle of the seat sentences, so each language builds its own
    // string. With an amount of 500, English gives "Pay 500 ₽ for seat", "Top up 500 ₽" or "Pay
    // 500 ₽". Arabic is the default branch, which any further language would also reach.
    switch (texts.language()) {
    case AppLanguage::en:
        if (state.isExtraDeviceSeat()) return "Pay " + amount + " ₽ for seat";
        return topUp ? "Top up " + amount + " ₽" : "Pay " + amount + " ₽";
    case AppLanguage::ru:
        if (state.isExtraDeviceSeat()) return "Оплатить место за " + amount + " ₽";
        return topUp ? "Пополнить " + amount + " ₽" : "Оплатить " + amount + " ₽";
    case AppLanguage::zh:
        if (state.isExtraDeviceSeat()) return "支付 " + amount + " ₽ 购买名额";
        return topUp ? "充值 " + amount + " ₽" : "支付 " + amount + " ₽";
    default:
        if (state.isExtraDeviceSeat()) return "دفع " + amount + " ₽ للمقعد";
        return topUp ? "شحن " + amount + " ₽" : "دفع " + amount + " ₽";
    }
}

QString loadingDetail(const PaymentSheetState& state, const AppLocalizations& texts) {
    const QString amount = amountOf(state) + " ₽";
    const std::string& method = state.method();
    // The App Store text leaves the prepared amount out. The branches below all begin with it.
    if (method == kMethodAppleIap)
        return text(texts, {"Preparing App Store payment...", "Готовим оплату через App Store...", "正在准备 App Store 支付...",
                            "جار تجهيز الدفع عبر App Store..."});
    if (method == kMethodTelegramStars)
        return amount + text(texts, {" via Telegram Stars", " через Telegram Stars", "，通过 Telegram Stars", " عبر Telegram Stars"});
    if (method == kMethodCard)
        return amount + text(texts, {" by bank card", " через банковскую карту", "，通过银行卡", " عبر بطاقة بنكية"});
    if (method == kMethodBalance) return amount + " · " + text(texts, {"From balance", "С баланса", "从余额支付", "من الرصيد"});
    // Any other method is described by the selected currency: 500 with USDT gives "500 ₽ via
    // USDT".
    return amount + text(texts, {" via ", " через ", "，通过 ", " عبر "}) + QString::fromStdString(state.selectedCurrency());
}

QString loadingSecondLine(const PaymentSheetState& state, const AppLocalizations& texts) {
    // An empty string is a signal here: the view hides the second label when it gets one.
    if (state.method() != kMethodTelegramStars) return {};
    return text(texts, {"Preparing the Telegram invoice and waiting for payment confirmation.",
                        "Готовим счёт в Telegram и ждём подтверждение оплаты.", "正在准备 Telegram 账单并等待付款确认。",
                        "نجهز فاتورة Telegram وننتظر تأكيد الدفع."});
}

QString resultTitle(const PaymentSheetState& state, const AppLocalizations& texts) {
    const auto& request = state.request();
    const bool created = state.showsPaymentCreated();
    if (state.isExtraDeviceSeat())
        return created ? text(texts, {"Device seat payment created", "Счёт на место создан", "设备名额付款已创建", "تم إنشاء دفع مقعد الجهاز"})
                       : text(texts, {"Device seat added!", "Место добавлено!", "设备名额已添加！", "تمت إضافة مقعد الجهاز!"});
    // A traffic package has this one title whether or not created is set. Its message below
    // likewise speaks of the package as still to be added.
    if (request.trafficPackage)
        return text(texts, {"Traffic package payment created", "Оплата пакета трафика создана", "已创建流量包支付",
                            "تم إنشاء دفع باقة البيانات"});
    if (!request.plan)
        return created ? text(texts, {"Payment created", "Платёж создан", "付款已创建", "تم إنشاء الدفع"})
                       : text(texts, {"Account topped up!", "Счёт пополнен!", "账户已充值！", "تم شحن الحساب!"});
    return created ? text(texts, {"Subscription invoice created", "Счёт на подписку создан", "订阅账单已创建", "تم إنشاء فاتورة الاشتراك"})
                   : text(texts, {"Subscription activated!", "Подписка активирована!", "订阅已激活！", "تم تفعيل الاشتراك!"});
}

QString resultMessage(const PaymentSheetState& state, const AppLocalizations& texts) {
    const auto& request = state.request();
    const bool created = state.showsPaymentCreated();
    // The seat and the package say what follows the confirmation. A plan and a top-up share the
    // general sentence at the end of this block.
    if (created) {
        if (state.isExtraDeviceSeat())
            return text(texts, {"Finish the payment using the link below. The seat will be added after payment confirmation.",
                                "Завершите оплату по ссылке ниже. Место добавится после подтверждения платежа.",
                                "请通过下方链接完成付款。付款确认后会添加名额。", "أكمل الدفع عبر الرابط أدناه. سيضاف المقعد بعد تأكيد الدفع."});
        if (request.trafficPackage)
            return text(texts, {"Finish the payment. GB will be credited after confirmation.",
                                "Завершите оплату. GB будут начислены после подтверждения.", "完成支付。确认后将到账 GB。",
                                "أكمل الدفع. ستضاف GB بعد التأكيد."});
        return text(texts, {"Finish the payment using the link below.", "Завершите оплату по ссылке ниже.", "请通过下方链接完成付款。",
                            "أكمل الدفع عبر الرابط أدناه."});
    }
    if (state.isExtraDeviceSeat())
        return text(texts, {"The extra device seat is active for 31 days.", "Дополнительное место активно 31 день.",
                            "额外设备名额有效 31 天。", "مقعد الجهاز الإضافي نشط لمدة 31 يوما."});
    if (request.trafficPackage) {
        const QString title = trafficPackageTitle(*request.trafficPackage, texts);
        // The package title opens the sentence in three languages and stands inside it in Arabic,
        // so no common prefix or suffix would do.
        switch (texts.language()) {
        case AppLanguage::en: return title + " will be added after payment confirmation.";
        case AppLanguage::ru: return title + " будет добавлен после подтверждения оплаты.";
        case AppLanguage::zh: return title + " 将在支付确认后添加。";
        default: return "ستضاف " + title + " بعد تأكيد الدفع.";
        }
    }
    // With neither seat, package nor plan this was a top-up, and the message shows the gain: an
    // amount of 500 gives "+500 ₽ to balance".
    if (!request.plan) {
        const QString amount = amountOf(state);
        return "+" + amount + text(texts, {" ₽ to balance", " ₽ на баланс", " ₽ 到余额", " ₽ إلى الرصيد"});
    }
    return text(texts, {"Subscription payment completed", "Оплата подписки завершена", "订阅付款已完成", "اكتمل دفع الاشتراك"});
}

QString errorMessage(const PaymentSheetState& state, const AppLocalizations& texts) {
    // The state's text is shown as it stands, without translation here, so it has to be in the
    // user's language already.
    if (!state.errorText().empty()) return QString::fromStdString(state.errorText());
    // The sheet's own wording; the error texts of failed calls say "支付" where the sheet says "付款".
    return text(texts, {"Could not process the payment. Try again.", "Не удалось обработать платёж. Попробуйте ещё раз.",
                        "无法处理付款。请重试。", "تعذرت معالجة الدفع. حاول مرة أخرى."});
}

QString linkCardHost(const std::string& link, const AppLocalizations& texts) {
    // Strict parsing makes a malformed link invalid, which leads to the general word below. Qt's
    // tolerant mode would repair it, for example by encoding a stray space, and a host would be
    // shown.
    const QUrl uri(QString::fromStdString(link), QUrl::StrictMode);
    if (!uri.isValid()) return text(texts, {"payment", "платёж", "支付", "الدفع"});
    return uri.host();
}

}  // namespace zelvo::payment_texts
