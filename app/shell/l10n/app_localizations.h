// The app's own UI texts: one texts object per language. Most texts are written where they are used,
// in all four variants, and picked by the language of the texts object in effect (pick below); the
// few shared ones are members here.
//
// Views find the texts object through AppLocalizations::of (the app frame provides it to the view
// tree); code outside the view tree uses currentAppLocalizations.
#pragma once

#include <QString>
#include <string>

#include "app/shell/l10n/app_locale.h"

class QWidget;

namespace zelvo {

class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    virtual AppLanguage language() const = 0;
    // The language code: "en", "ru", "zh" or "ar".
    std::string localeName() const { return languageCode(language()); }

    virtual QString updateTitle() const = 0;
    virtual QString update() const = 0;
    virtual QString support() const = 0;
    virtual QString sendReport() const = 0;
    virtual QString logOut() const = 0;
    virtual QString reportFailed() const = 0;
    virtual QString reportSent() const = 0;

    // The texts object the app frame gives to the tree that holds `view`. StateError when `view` is
    // not under a frame (a programming error).
    static const AppLocalizations& of(const QWidget* view);
    // As `of`, but null when `view` is not under a frame (yet): for views that wait for their frame.
    static const AppLocalizations* find(const QWidget* view);
    // Makes `frame` give the texts of `language` to everything under it.
    static void provide(QWidget* frame, AppLanguage language);
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLanguage language() const override { return AppLanguage::en; }
    QString updateTitle() const override;
    QString update() const override;
    QString support() const override;
    QString sendReport() const override;
    QString logOut() const override;
    QString reportFailed() const override;
    QString reportSent() const override;
};

class AppLocalizationsRu final : public AppLocalizations {
public:
    AppLanguage language() const override { return AppLanguage::ru; }
    QString updateTitle() const override;
    QString update() const override;
    QString support() const override;
    QString sendReport() const override;
    QString logOut() const override;
    QString reportFailed() const override;
    QString reportSent() const override;
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    AppLanguage language() const override { return AppLanguage::zh; }
    QString updateTitle() const override;
    QString update() const override;
    QString support() const override;
    QString sendReport() const override;
    QString logOut() const override;
    QString reportFailed() const override;
    QString reportSent() const override;
};

class AppLocalizationsAr final : public AppLocalizations {
public:
    AppLanguage language() const override { return AppLanguage::ar; }
    QString updateTitle() const override;
    QString update() const override;
    QString support() const override;
    QString sendReport() const override;
    QString logOut() const override;
    QString reportFailed() const override;
    QString reportSent() const override;
};

// One text in its four variants (UTF-8), written where it is used.
struct LocalizedText {
    const char* en;
    const char* ru;
    const char* zh;
    const char* ar;
};

// The variant for the texts object: Chinese, Russian, English, and Arabic for any other.
QString pick(const AppLocalizations& texts, const LocalizedText& text);
// As above; `withoutCatalogue` where no texts object is at hand.
QString pick(const AppLocalizations* texts, const LocalizedText& text, const char* withoutCatalogue);

// The texts object of the locale's language ("zh-Hant-TW", "ar", ...). Error for any other language.
const AppLocalizations& lookupAppLocalizations(const std::string& localeTag);
const AppLocalizations& lookupAppLocalizations(AppLanguage language);

// The texts object of the language in effect: the user's choice, else the system's preferred locales.
const AppLocalizations& currentAppLocalizations();

// The catalogue the app frame uses: supports ar, en, ru and zh; loads at once; never reloads.
class AppLocalizationsDelegate {
public:
    static constexpr std::array<AppLanguage, 4> kSupportedLanguages{AppLanguage::ar, AppLanguage::en,
                                                                    AppLanguage::ru, AppLanguage::zh};
    bool isSupported(const std::string& localeTag) const;
    const AppLocalizations& load(const std::string& localeTag) const { return lookupAppLocalizations(localeTag); }
    bool shouldReload() const { return false; }
};

}  // namespace zelvo
