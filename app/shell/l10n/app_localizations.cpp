/*
 * Holds the shared UI texts and decides which texts object a caller gets. The frame's language
 * travels as a dynamic property on a widget: provide writes it, find climbs the parents to read
 * it, and of turns a miss into an error. Lookups end in the overload that takes an AppLanguage,
 * which returns references to static objects, so callers never free them. Code without a widget
 * goes through currentAppLocalizations instead.
 */
#include "app/shell/l10n/app_localizations.h"

#include <QVariant>
#include <QWidget>

#include "app/shell/settings/appearance_controller.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// provide and find must share this key; with different names find would come back null for views
// under a frame.
constexpr const char* kFrameLanguageProperty = "zelvoAppLanguage";

// The language subtag of a tag, lower-cased, with retired codes mapped to their current ones.
QString canonicalLanguageCode(const std::string& localeTag) {
    QString language = QString::fromStdString(localeTag).trimmed().replace('_', '-').section('-', 0, 0).toLower();
    // None of the codes mapped here leads to a catalogue language: "iw_IL" is cut to "iw", becomes
    // "he" and is still refused by catalogueLanguage.
    if (language == "iw") return "he";
    if (language == "in") return "id";
    if (language == "ji") return "yi";
    if (language == "jw") return "jv";
    if (language == "mo") return "ro";
    return language;
}

// The one test of what the catalogue covers. None is reported as false by isSupported and as an
// exception by the lookup by tag.
std::optional<AppLanguage> catalogueLanguage(const std::string& localeTag) {
    const QString code = canonicalLanguageCode(localeTag);
    if (code == "ar") return AppLanguage::ar;
    if (code == "en") return AppLanguage::en;
    if (code == "ru") return AppLanguage::ru;
    if (code == "zh") return AppLanguage::zh;
    return std::nullopt;
}

// The literals hold UTF-8 bytes, so they must be decoded as such for the Russian, Chinese and
// Arabic texts to come out right.
QString u(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QString AppLocalizationsEn::updateTitle() const { return u("Update Zelvo VPN"); }
QString AppLocalizationsEn::update() const { return u("Update"); }
QString AppLocalizationsEn::support() const { return u("Support"); }
QString AppLocalizationsEn::sendReport() const { return u("Send report"); }
QString AppLocalizationsEn::logOut() const { return u("Log out"); }
QString AppLocalizationsEn::reportFailed() const { return u("Could not send the report. Try again later."); }
QString AppLocalizationsEn::reportSent() const { return u("Report sent to support"); }

QString AppLocalizationsRu::updateTitle() const { return u("Обновить Zelvo VPN"); }
QString AppLocalizationsRu::update() const { return u("Обновить"); }
QString AppLocalizationsRu::support() const { return u("Поддержка"); }
QString AppLocalizationsRu::sendReport() const { return u("Отправить отчёт"); }
QString AppLocalizationsRu::logOut() const { return u("Выйти"); }
QString AppLocalizationsRu::reportFailed() const { return u("Не удалось отправить отчёт. Попробуйте позже."); }
QString AppLocalizationsRu::reportSent() const { return u("Отчёт отправлен в поддержку"); }

QString AppLocalizationsZh::updateTitle() const { return u("更新 Zelvo VPN"); }
QString AppLocalizationsZh::update() const { return u("更新"); }
QString AppLocalizationsZh::support() const { return u("支持"); }
QString AppLocalizationsZh::sendReport() const { return u("发送报告"); }
QString AppLocalizationsZh::logOut() const { return u("退出登录"); }
QString AppLocalizationsZh::reportFailed() const { return u("无法发送报告。请稍后重试。"); }
QString AppLocalizationsZh::reportSent() const { return u("报告已发送给支持团队"); }

QString AppLocalizationsAr::updateTitle() const { return u("تحديث Zelvo VPN"); }
QString AppLocalizationsAr::update() const { return u("تحديث"); }
QString AppLocalizationsAr::support() const { return u("الدعم"); }
QString AppLocalizationsAr::sendReport() const { return u("إرسال تقرير"); }
QString AppLocalizationsAr::logOut() const { return u("تسجيل الخروج"); }
QString AppLocalizationsAr::reportFailed() const { return u("تعذر إرسال التقرير. حاول لاحقا."); }
QString AppLocalizationsAr::reportSent() const { return u("تم إرسال التقرير إلى الدعم"); }

const AppLocalizations* AppLocalizations::find(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        // A widget without the property gives an invalid QVariant and the climb goes on. The
        // nearest widget that has it wins, so an inner frame would override an outer one.
        const QVariant language = w->property(kFrameLanguageProperty);
        if (language.isValid()) return &lookupAppLocalizations(static_cast<AppLanguage>(language.toInt()));
    }
    return nullptr;
}

const AppLocalizations& AppLocalizations::of(const QWidget* view) {
    if (const AppLocalizations* texts = find(view)) return *texts;
    throw StateError("No AppLocalizations found above this view: it is not inside the app frame");
}

void AppLocalizations::provide(QWidget* frame, AppLanguage language) {
    // Stored as an int, which find casts back to the enum. Calling it again replaces the language
    // for later finds, but a texts reference already fetched keeps its old language, so views have
    // to look it up again. No LanguageChange event is sent from here; ZelvoVpnApp::build sends it
    // after this call.
    if (frame) frame->setProperty(kFrameLanguageProperty, static_cast<int>(language));
}

QString pick(const AppLocalizations& texts, const LocalizedText& text) {
    switch (texts.language()) {
        case AppLanguage::zh: return u(text.zh);
        case AppLanguage::ru: return u(text.ru);
        case AppLanguage::en: return u(text.en);
        // Arabic has no case of its own and is served here.
        default: return u(text.ar);
    }
}

QString pick(const AppLocalizations* texts, const LocalizedText& text, const char* withoutCatalogue) {
    return texts ? pick(*texts, text) : u(withoutCatalogue);
}

const AppLocalizations& lookupAppLocalizations(AppLanguage language) {
    // The texts objects hold no state, so one constant of each serves every lookup.
    static const AppLocalizationsEn en;
    static const AppLocalizationsRu ru;
    static const AppLocalizationsZh zh;
    static const AppLocalizationsAr ar;
    // The static objects live until the program ends, so a returned reference can be kept across a
    // language change; it just goes on giving the same language.
    switch (language) {
        case AppLanguage::ar: return ar;
        case AppLanguage::en: return en;
        case AppLanguage::ru: return ru;
        case AppLanguage::zh: return zh;
    }
    return en;
}

const AppLocalizations& lookupAppLocalizations(const std::string& localeTag) {
    // "zh-Hant-TW" gives the Chinese texts, while "de-DE" throws instead of falling back to
    // English. Callers that want a fallback resolve the tag to an AppLanguage first.
    if (auto language = catalogueLanguage(localeTag)) return lookupAppLocalizations(*language);
    throw Error("AppLocalizations.delegate failed to load unsupported locale \"" + localeTag +
                "\". This is likely an issue with the text catalogue generation tool.");
}

const AppLocalizations& currentAppLocalizations() {
    // With neither a controller nor an app context there is no stored choice to ask for, so the
    // system's locales decide alone. As soon as one of the two exists, the controller's effective
    // language is used.
    if (!AppearanceController::hasInstance() && !AppContext::isInstalled())
        return lookupAppLocalizations(resolveFromPreferredLocales(systemPreferredLocales()));
    return lookupAppLocalizations(AppearanceController::instance().effectiveLanguage());
}

bool AppLocalizationsDelegate::isSupported(const std::string& localeTag) const {
    // Uses the same test as the lookup by tag, so a tag accepted here does not make load throw its
    // unsupported-locale error.
    return catalogueLanguage(localeTag).has_value();
}

}  // namespace zelvo
