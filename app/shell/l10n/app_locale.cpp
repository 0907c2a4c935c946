/*
 * Reduces a stored choice or the system's locale tags to one AppLanguage. The resolvers take a
 * usable stored language first and otherwise walk the system list, and every text they read goes
 * through normalizeAppLocale, so one parsing rule holds for all. Nothing is cached: each call
 * works from its arguments or asks the platform again.
 */
#include "app/shell/l10n/app_locale.h"

#include <QLocale>
#include <QString>

namespace zelvo {

std::string languageCode(AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return "en";
        case AppLanguage::ru: return "ru";
        case AppLanguage::zh: return "zh";
        case AppLanguage::ar: return "ar";
    }
    return "en";
}

std::optional<AppLanguage> normalizeAppLocale(const std::optional<std::string>& text) {
    // A missing text becomes an empty one, so none, "" and blanks all leave at the next check.
    QString tag = QString::fromStdString(text.value_or("")).trimmed().replace('_', '-');
    if (tag.isEmpty()) return std::nullopt;
    // "zh_Hant_TW" is "zh-Hant-TW" by now and gives "zh".
    const QString language = tag.section('-', 0, 0).toLower();
    if (language == "zh") return AppLanguage::zh;
    if (language == "en") return AppLanguage::en;
    if (language == "ru") return AppLanguage::ru;
    if (language == "ar") return AppLanguage::ar;
    return std::nullopt;
}

std::optional<AppLanguage> supportedLocaleOf(const std::optional<std::string>& localeTag) {
    if (!localeTag) return std::nullopt;
    return normalizeAppLocale(localeTag);
}

AppLanguage resolveFromPreferredLocales(const std::optional<std::vector<std::string>>& locales) {
    if (locales) {
        // List order decides: "de-DE", "ru-RU", "en-US" gives Russian, since German is skipped and
        // Russian precedes English.
        for (const auto& locale : *locales)
            if (auto language = normalizeAppLocale(locale)) return *language;
    }
    return AppLanguage::en;
}

AppLanguage resolveAppLocale(const std::optional<std::string>& stored,
                             const std::optional<std::vector<std::string>>& systemLocales) {
    // An unsupported stored text such as "de" moves on to the system list, not straight to
    // English.
    if (auto language = supportedLocaleOf(stored)) return *language;
    return resolveFromPreferredLocales(systemLocales);
}

AppLanguage resolveAppLocale(std::optional<AppLanguage> stored,
                             const std::optional<std::vector<std::string>>& systemLocales) {
    if (stored) return *stored;
    return resolveFromPreferredLocales(systemLocales);
}

std::vector<std::string> systemPreferredLocales() {
    std::vector<std::string> out;
    for (const QString& tag : QLocale::system().uiLanguages()) out.push_back(tag.toStdString());
    return out;
}

}  // namespace zelvo
