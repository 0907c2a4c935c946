/*
 * Breaks a text into lines of a given width with QTextLayout and paints them one under another,
 * each one font line spacing high. Sizing and painting both go through linesFor(), so the height
 * asked of a layout agrees with the lines drawn at that width. The lines are not kept: a size
 * query or repaint lays the text out again from the current text, font and direction.
 */
#include "app/shell/ui/clamped_text.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace zelvo {

ClampedText::ClampedText(int maxLines, QWidget* parent) : QWidget(parent), maxLines_(maxLines) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // sizePolicy() returns a copy, so the changed policy has to be set back.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // Another text may wrap to another number of lines, so the parent layout has to ask for the
    // size again; a repaint alone would keep the old height.
    updateGeometry();
    update();
}

void ClampedText::setCentred(bool centred) {
    centred_ = centred;
    update();
}

void ClampedText::setTextDirection(Qt::LayoutDirection direction) {
    textDirection_ = direction;
    update();
}

QStringList ClampedText::linesFor(int width) const {
    QStringList lines;
    if (text_.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(textDirection_.value_or(layoutDirection()));
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines_ at 2, the first line is added while the list is empty; the second finds
        // one entry and takes everything from its start to the end of the text. A rest that fits
        // comes back from elidedText() unchanged.
        if (lines.size() == maxLines_ - 1) {
            // The last line allowed takes the rest, cut to fit.
            const QString rest = text_.mid(line.textStart()).trimmed();
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedText::shownLines() const { return linesFor(width()); }

int ClampedText::heightForWidth(int width) const {
    // An empty text still takes the height of one line.
    const qsizetype lines = std::max<qsizetype>(1, linesFor(width).size());
    return int(lines) * fontMetrics().lineSpacing();
}

QSize ClampedText::sizeHint() const {
    const int natural = fontMetrics().horizontalAdvance(text_) + 2;
    return {natural, heightForWidth(natural)};
}

QSize ClampedText::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("M...")), fontMetrics().lineSpacing()}; }

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.setLayoutDirection(textDirection_.value_or(layoutDirection()));
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    // Leading edge: the painter mirrors it in a right-to-left layout.
    const Qt::Alignment align = (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), lineHeight), int(align), line);
        y += lineHeight;
    }
}

void ClampedText::changeEvent(QEvent* event) {
    // A new font changes both the line breaks and the line height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace zelvo
