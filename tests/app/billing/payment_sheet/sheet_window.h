// The window the payment sheet's view tests show the sheet in: the app's theme, English texts, the
// sheet's column laid out top to bottom, shown at 520 x 900.
#pragma once

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo::testing {

inline std::unique_ptr<QWidget> shownSheetWindow() {
    auto window = std::make_unique<QWidget>();
    applyAppTheme(window.get());
    new QVBoxLayout(window.get());
    AppLocalizations::provide(window.get(), AppLanguage::en);
    window->resize(520, 900);
    window->show();
    return window;
}

}  // namespace zelvo::testing
