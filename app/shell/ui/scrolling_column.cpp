#include "app/shell/ui/scrolling_column.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QVBoxLayout>

#include "app/shell/theme/app_theme.h"

namespace zelvo {

QString thinScrollBarStyleSheet(const QColor& handle) {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
               " QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
               " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(handle.name(QColor::HexArgb));
}

void withoutPanGesture(QAbstractScrollArea* area) {
    if (QWidget* viewport = area->viewport()) viewport->ungrabGesture(Qt::PanGesture);
}

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyleSheet(thinScrollBarStyleSheet(appColorScheme().outlineVariant));
    withoutPanGesture(this);
}

bool PageScrollArea::focusNextPrevChild(bool next) {
    // The toolkit hands the focus on when the focused control is hidden or disabled (a switch replaced
    // by its progress mark, a button greyed while its request runs). Scrolling to wherever the focus
    // lands then would carry the page away from the control the user just pressed.
    const QWidget* from = QApplication::focusWidget();
    const bool leftBehind = from && isAncestorOf(from) && (!from->isVisible() || !from->isEnabled());
    if (leftBehind) return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}

QVBoxLayout* addScrollingColumn(QWidget* page, QVBoxLayout* pageLayout, int maxWidth, int margin, int spacing) {
    auto* scroll = new PageScrollArea(page);
    auto* canvas = new QWidget(scroll);
    auto* canvasLayout = new QHBoxLayout(canvas);
    canvasLayout->setContentsMargins(margin, 0, margin, margin);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(maxWidth);
    canvasLayout->addStretch(1);
    canvasLayout->addWidget(column, 100);
    canvasLayout->addStretch(1);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(spacing);
    scroll->setWidget(canvas);
    pageLayout->addWidget(scroll, 1);
    return columnLayout;
}

}  // namespace zelvo
