// Locale resolution, the texts objects and the appearance controller (on a real settings file).
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/core/errors.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using Lang = AppLanguage;
using Locales = std::vector<std::string>;

// The rows fix the rule: letter case, outer blanks and whatever follows "-" or "_" do not count,
// so " ru " gives ru and "zh_Hant_TW" gives zh. The language part itself must match whole: "eng"
// is not en, and "-en" or "_ru" has nothing before its separator.
TEST(AppLocaleTest, NormalizeAppLocale) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<Lang>>> cases = {
        {"en", Lang::en},       {"EN_us", Lang::en},   {"en-GB", Lang::en},  {" ru ", Lang::ru},
        {"ru_RU", Lang::ru},    {"zh", Lang::zh},      {"zh_Hant_TW", Lang::zh}, {"ZH-cn", Lang::zh},
        {"ar", Lang::ar},       {"ar-EG", Lang::ar},   {"de", std::nullopt}, {"de-DE", std::nullopt},
        {"", std::nullopt},     {"   ", std::nullopt}, {std::nullopt, std::nullopt}, {"-en", std::nullopt},
        {"eng", std::nullopt},  {"_ru", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("<none>"));
        EXPECT_EQ(normalizeAppLocale(text), expected);
    }
}

TEST(AppLocaleTest, ResolveStoredAgainstSystemLists) {
    struct Case {
        std::optional<std::string> stored;
        // A missing list and an empty one are separate inputs, and both must end in English.
        std::optional<Locales> system;
        Lang expected;
    };
    // The order is the stored value, then the system list from its front, then English. With
    // nothing stored, "de-DE", "ru-RU" skips German and gives ru, while "de-DE", "fr-FR" runs out
    // and gives en. A stored "ar" beats a system set to Chinese.
    const std::vector<Case> cases = {
        {std::nullopt, Locales{"de-DE", "ru-RU"}, Lang::ru},
        {std::nullopt, Locales{"de-DE", "fr-FR"}, Lang::en},
        {std::nullopt, Locales{}, Lang::en},
        {std::nullopt, std::nullopt, Lang::en},
        {std::nullopt, Locales{"zh_Hant_TW", "en-US"}, Lang::zh},
        {"ar", Locales{"zh-CN"}, Lang::ar},
        {"EN_us", Locales{"ru-RU"}, Lang::en},
        {"de", Locales{"ru-RU"}, Lang::ru},  // stored but not one of the four: the system applies
        {"", Locales{"ar-SA"}, Lang::ar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>"));
        EXPECT_EQ(resolveAppLocale(c.stored, c.system), c.expected);
    }
}

TEST(AppLocalizationsTest, LookupChoosesTheTextsObjectByLanguage) {
    for (const char* tag : {"zh-Hant-TW", "zh_CN", "zh"}) EXPECT_EQ(lookupAppLocalizations(tag).localeName(), "zh");
    EXPECT_EQ(lookupAppLocalizations("ar").localeName(), "ar");
    EXPECT_EQ(lookupAppLocalizations("EN").localeName(), "en");
    EXPECT_EQ(lookupAppLocalizations("ru-RU").support().toStdString(), "Поддержка");
    // Unlike resolveAppLocale, the lookup has no English fallback and throws, so a tag has to be
    // resolved or checked before it comes here. FAIL() returns from the test, which skips the
    // delegate checks below.
    try {
        lookupAppLocalizations("de");
        FAIL() << "an unsupported locale must fail";
    } catch (const Error& e) {
        // rfind with position 0 looks at the very start, which makes this a prefix test: text
        // after the quoted tag may change freely.
        EXPECT_EQ(e.message().rfind("AppLocalizations.delegate failed to load unsupported locale \"de\"", 0), 0u);
    }
    AppLocalizationsDelegate delegate;
    EXPECT_TRUE(delegate.isSupported("ar-EG"));
    EXPECT_FALSE(delegate.isSupported("fr"));
}

TEST(AppLocalizationsTest, PickTakesChineseRussianEnglishElseArabic) {
    // The fields go by position: English, Russian, Chinese, Arabic. A swapped pair would still
    // compile.
    const LocalizedText text{"Connect", "Подключить", "连接", "اتصال"};
    EXPECT_EQ(pick(lookupAppLocalizations(Lang::en), text).toStdString(), "Connect");
    EXPECT_EQ(pick(lookupAppLocalizations(Lang::ru), text).toStdString(), "Подключить");
    EXPECT_EQ(pick(lookupAppLocalizations(Lang::zh), text).toStdString(), "连接");
    EXPECT_EQ(pick(lookupAppLocalizations(Lang::ar), text).toStdString(), "اتصال");
    // With no texts object the third argument is returned. It differs from the English field so
    // that the two cannot be confused.
    EXPECT_EQ(pick(nullptr, text, "Connect now").toStdString(), "Connect now");
}

TEST(AppLocalizationsTest, OfFailsOutsideTheFrame) {
    QWidget frame;
    // The child exists before the frame gets its language, so the later success shows that of()
    // searches the parents when asked and not when the widget is built.
    auto* child = new QWidget(&frame);
    EXPECT_THROW(AppLocalizations::of(child), StateError);
    AppLocalizations::provide(&frame, Lang::ar);
    EXPECT_EQ(AppLocalizations::of(child).language(), Lang::ar);
}

class AppearanceControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built in order of dependence: the store over the file, the settings over the store, the
        // controller over the settings. The lambda reads system_ when it is called.
        prefs_ = std::make_shared<QSettingsPreferenceStore>(dir_.filePath("preferences.ini"));
        settings_ = std::make_unique<SettingsStore>(prefs_);
        controller_ = std::make_unique<AppearanceController>(*settings_, [this] { return system_; });
    }
    // Members are destroyed from the bottom up, so the controller goes before the settings it was
    // given, and the folder with the file goes last.
    QTemporaryDir dir_;
    std::shared_ptr<QSettingsPreferenceStore> prefs_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AppearanceController> controller_;
    Locales system_{"zh-CN"};
};

// The language and theme change only through the controller, which stores the choice first.
template <class C>
concept AppearanceSettableFromOutside =
    requires(C& c) { c.locale().set(std::nullopt); } || requires(C& c) { c.locale.set(std::nullopt); } ||
    requires(C& c) { c.themeMode().set(ThemeMode::dark); } || requires(C& c) { c.themeMode.set(ThemeMode::dark); };
// Checked while compiling: a requires-expression is false when its code does not compile. The
// assertion therefore breaks as soon as one of the four spellings, accessor or field, for language
// or theme, offers set().
static_assert(!AppearanceSettableFromOutside<AppearanceController>);

TEST_F(AppearanceControllerTest, PreloadIgnoresButKeepsAStoredLanguageOutsideTheFour) {
    // Written past the controller, because setLocale("de") would remove the key instead of storing
    // it.
    prefs_->setString("locale", "de");
    runTask(controller_->preload());
    EXPECT_EQ(controller_->locale().value(), std::nullopt);
    EXPECT_EQ(controller_->effectiveLanguage(), Lang::zh);
    EXPECT_EQ(prefs_->getString("locale"), "de");
    EXPECT_FALSE(prefs_->contains("theme_mode"));  // the theme always reads dark: nothing rewritten

    // A second preload on the same controller reads the store afresh, and "ar" now wins over the
    // system's Chinese.
    prefs_->setString("locale", "ar");
    runTask(controller_->preload());
    EXPECT_EQ(controller_->locale().value(), Lang::ar);
    EXPECT_EQ(controller_->effectiveLanguage(), Lang::ar);
}

TEST_F(AppearanceControllerTest, SetLocaleStoresTheCanonicalCodeOrRemovesIt) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> stored;
        std::optional<Lang> published;
    };
    // Rows build on each other: a language and an absent value take turns, so a removal meets a
    // value that was really stored and each row is a change to be heard.
    const std::vector<Case> cases = {
        {"EN_us", "en", Lang::en}, {"de", std::nullopt, std::nullopt}, {"zh_Hant_TW", "zh", Lang::zh},
        {"", std::nullopt, std::nullopt}, {"ru", "ru", Lang::ru}, {std::nullopt, std::nullopt, std::nullopt},
    };
    std::vector<std::optional<Lang>> heard;
    auto sub = controller_->locale().subscribe([&](const std::optional<Lang>& l) { heard.push_back(l); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.value_or("<none>"));
        runTask(controller_->setLocale(c.given));
        EXPECT_EQ(prefs_->getString("locale"), c.stored);
        EXPECT_EQ(controller_->locale().value(), c.published);
    }
    // Six rows, six entries: subscribing alone delivers nothing, or the starting nullopt would
    // make a seventh.
    EXPECT_EQ(heard, (std::vector<std::optional<Lang>>{Lang::en, std::nullopt, Lang::zh, std::nullopt, Lang::ru,
                                                       std::nullopt}));
}

}  // namespace
}  // namespace zelvo
