/*
 * Flows widgets into rows, with one walk over the items, arrange, serving both to measure the
 * height for a width and to place the items. The layout owns its items until they are taken out.
 */
#include "app/connection/home/ui/wrap_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace zelvo {

WrapLayout::WrapLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// The item taken out belongs to the caller. The null for an empty list is what ends the
// destructor's loop.
QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
}

QSize WrapLayout::sizeHint() const {
    // One row.
    int width = 0, height = 0, visible = 0;
    for (const QLayoutItem* item : items_) {
        // Hidden widgets count for neither width nor gap, so they leave no hole in the row.
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++visible;
    }
    return {width + std::max(0, visible - 1) * gap_, height};
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    int x = 0, y = 0, rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // The first item of a row stays even if it fills it. Three items 40 by 20 with a gap of 6
        // in a width of 100: the third would end at 132, so it starts a row at y 26 and the height
        // is 46.
        if (x > 0 && x + hint.width() > rect.width()) {
            x = 0;
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply) {
            const QRect logical(rect.x() + x, rect.y() + y, hint.width(), hint.height());
            // Rows are worked out left to right; visualRect then flips each box within the whole
            // rectangle for right-to-left widgets.
            item->setGeometry(QStyle::visualRect(parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight,
                                                 rect, logical));
        }
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

}  // namespace zelvo
