#include "app/shell/ui/screen_view.h"

#include <QEvent>

#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

ScreenView::ScreenView(QWidget* parent) : QWidget(parent) {}

void ScreenView::retranslateNow() {
    const AppLocalizations* texts = AppLocalizations::find(this);
    if (!texts) return;  // not under a frame yet: catchUp runs once it is
    shownLanguage_ = texts->language();
    retranslate(*texts);
}

void ScreenView::catchUp() {
    const AppLocalizations* texts = AppLocalizations::find(this);
    if (!texts || shownLanguage_ == texts->language()) return;
    shownLanguage_ = texts->language();
    retranslate(*texts);
}

void ScreenView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslateNow();
    QWidget::changeEvent(event);
}

bool ScreenView::event(QEvent* event) {
    switch (event->type()) {
        // Placed under a frame itself; or one of its ancestors was, and the window polishes or shows
        // it. Each costs one walk up the parents once the texts are set.
        case QEvent::ParentChange:
        case QEvent::Polish:
        case QEvent::Show:
            catchUp();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

}  // namespace zelvo
