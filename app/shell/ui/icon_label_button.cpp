/*
 * Lets the style draw only the button's bevel, then places icon and label itself as one centred
 * group. The label is shortened first, to the width that icon and gap leave, because the group's
 * left edge can only be computed once its final width is known.
 */
#include "app/shell/ui/icon_label_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace zelvo {

void IconLabelButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSize iconSize = icon().isNull() ? QSize() : option.iconSize;
    const int gap = iconSize.isEmpty() || text().isEmpty() ? 0 : 6;
    // In a content area 100 wide, a 16 wide icon and the gap of 6 leave the label at most 78.
    const QString shown =
        fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, content.width() - iconSize.width() - gap));
    const int textWidth = fontMetrics().horizontalAdvance(shown);
    const int total = iconSize.width() + gap + textWidth;
    const int x = content.x() + (content.width() - total) / 2;
    const int iconTop = content.center().y() - iconSize.height() / 2 + 1;
    QRect iconRect;
    QRect textRect;
    // The group starts at the same x in both directions; only the order inside it changes, with
    // the text at x and the icon to its right here.
    if (layoutDirection() == Qt::RightToLeft) {
        textRect = QRect(x, content.y(), textWidth, content.height());
        iconRect = QRect(x + textWidth + gap, iconTop, iconSize.width(), iconSize.height());
    } else {
        iconRect = QRect(x, iconTop, iconSize.width(), iconSize.height());
        textRect = QRect(x + iconSize.width() + gap, content.y(), textWidth, content.height());
    }
    if (!iconSize.isEmpty())
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, shown);
}

}  // namespace zelvo
