// The theme (always dark) and the user's language choice. None follows the system's preferred
// locales. The app frame and the status-bar menu listen to `locale`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/shell/l10n/app_locale.h"
#include "engine/async/observable.h"
#include "engine/core/singleton.h"

namespace zelvo {

class SettingsStore;

enum class ThemeMode { dark };

class AppearanceController : public Singleton<AppearanceController> {
public:
    using SystemLocales = std::function<std::vector<std::string>()>;

    static std::unique_ptr<AppearanceController> createDefault(AppContext& context);
    // `systemLocales` gives the system's preferred locales when asked (tests pass their own).
    AppearanceController(SettingsStore& settings, SystemLocales systemLocales = systemPreferredLocales);

    // Changed only by preload() and setLocale().
    ObservableView<ThemeMode> themeMode() const { return themeMode_.view(); }
    ObservableView<std::optional<AppLanguage>> locale() const { return locale_.view(); }

    // Reads the stored theme and language before the first frame. A stored language that is not one
    // of the four is ignored (and left stored). Store errors propagate.
    QCoro::Task<> preload();
    // The user's choice: one of the four is stored and published; none, the empty text or any other
    // language removes the stored language and publishes none.
    QCoro::Task<> setLocale(std::optional<std::string> code);

    std::vector<std::string> systemLocales() const { return systemLocales_ ? systemLocales_() : std::vector<std::string>{}; }
    // The language in effect: the user's choice, else the system's.
    AppLanguage effectiveLanguage() const { return resolveAppLocale(locale_.value(), systemLocales()); }

private:
    SettingsStore& settings_;
    SystemLocales systemLocales_;
    Observable<ThemeMode> themeMode_{ThemeMode::dark};
    Observable<std::optional<AppLanguage>> locale_{std::nullopt};
};

}  // namespace zelvo
