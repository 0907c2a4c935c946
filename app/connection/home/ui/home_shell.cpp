/*
 * Keeps one page widget centred, giving it the window's full height and a capped width on each
 * resize.
 */
#include "app/connection/home/ui/home_shell.h"

#include <QResizeEvent>
#include <algorithm>

namespace zelvo {

int homeWidthLimit(int width) { return width >= HomeShell::kWideFrom ? HomeShell::kWideLimit : HomeShell::kNarrowLimit; }

HomeShell::HomeShell(QWidget* page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName("homeShell");
    page_->setParent(this);
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    const int pageWidth = std::min(width, homeWidthLimit(width));
    // A width of 800 is under its limit of 960, so the page fills it; 700 gives 530, starting at
    // 85.
    page_->setGeometry((width - pageWidth) / 2, 0, pageWidth, event->size().height());
}

}  // namespace zelvo
