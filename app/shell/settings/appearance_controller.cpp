/*
 * Connects the published theme and language to SettingsStore. Store calls come before publishing,
 * so a store error propagates with both observables unchanged.
 */
#include "app/shell/settings/appearance_controller.h"

#include "app/shell/settings/settings_store.h"

namespace zelvo {

std::unique_ptr<AppearanceController> AppearanceController::createDefault(AppContext&) {
    return std::make_unique<AppearanceController>(SettingsStore::instance());
}

AppearanceController::AppearanceController(SettingsStore& settings, SystemLocales systemLocales)
    : settings_(settings), systemLocales_(std::move(systemLocales)) {}

QCoro::Task<> AppearanceController::preload() {
    // Both values are read before either is published, so a failed second read does not leave half
    // of the state updated.
    const std::string theme = co_await settings_.loadThemeMode();
    const std::optional<std::string> stored = co_await settings_.loadLocaleCode();
    if (theme != "dark") co_await settings_.saveThemeMode();
    themeMode_.set(ThemeMode::dark);
    locale_.set(normalizeAppLocale(stored));
}

QCoro::Task<> AppearanceController::setLocale(std::optional<std::string> requested) {
    // Normalised before storing: an unsupported language gives none here, `code` then stays empty,
    // and saveLocaleCode removes the key.
    const std::optional<AppLanguage> language = normalizeAppLocale(requested);
    // A named argument: g++ 12 mis-destroys some temporaries inside a co_await expression.
    std::optional<std::string> code;
    if (language) code = languageCode(*language);
    co_await settings_.saveLocaleCode(std::move(code));
    locale_.set(language);
}

}  // namespace zelvo
