#include "app/shell/ui/screen_view.h"

#include <QEvent>

#include "app/shell/l10n/app_localizations.h"
#include "engine/core/errors.h"

namespace zelvo {

ScreenView::ScreenView(QWidget* parent) : QWidget(parent) {}

void ScreenView::retranslateNow() {
    const AppLocalizations* texts = nullptr;
    try {
        texts = &AppLocalizations::of(this);
    } catch (const StateError&) {
        return;  // not under the frame yet: the frame's first build sends a language change
    }
    retranslate(*texts);
}

void ScreenView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslateNow();
    QWidget::changeEvent(event);
}

}  // namespace zelvo
