/*
 * Keeps the label's text as a transparent pixmap at device resolution and answers a paint event by
 * copying the exposed part of it. changeEvent() only marks the pixmap stale and the next
 * paintEvent() redraws it, so several changes between two repaints cost one drawing. Text, size
 * and pixel ratio are compared at each paint instead.
 */
#include "app/shell/ui/kept_text_label.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace zelvo {

KeptTextLabel::KeptTextLabel(QWidget* parent) : QLabel(parent) {}

void KeptTextLabel::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (pixels.isEmpty()) return;
    if (stale_ || kept_.size() != pixels || kept_.devicePixelRatio() != ratio || keptText_ != text()) {
        kept_ = QPixmap(pixels);
        kept_.setDevicePixelRatio(ratio);
        kept_.fill(Qt::transparent);
        keptText_ = text();
        stale_ = false;
        ++pictures_;
        // As a plain label without frame, margin or indent draws its text.
        QPainter painter(&kept_);
        painter.setFont(font());
        painter.setLayoutDirection(layoutDirection());
        // The direction comes from the text's own characters, not from the layout, so left
        // alignment turns into right for a right-to-left text unless it is marked absolute.
        const Qt::LayoutDirection direction = keptText_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const int flags = int(QStyle::visualAlignment(direction, alignment())) | (wordWrap() ? Qt::TextWordWrap : 0) |
                          (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        QStyleOption option;
        option.initFrom(this);
        style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), keptText_, foregroundRole());
    }
    QPainter painter(this);
    const QRect part = event->rect();
    // The source rectangle counts the pixmap's own pixels: at ratio 2.0, a part at (10, 5) is read
    // from (20, 10).
    painter.drawPixmap(part, kept_, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
}

void KeptTextLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::StyleChange:
            stale_ = true;
            break;
        default:
            break;
    }
    QLabel::changeEvent(event);
}

}  // namespace zelvo
