/*
 * Draws a three-quarter arc whose start angle comes from an endless animation of one turn per
 * second; each new value asks for a repaint, and showing or hiding the widget starts or stops it.
 */
#include "app/shell/ui/busy_indicator.h"

#include <QPainter>
#include <QPen>

namespace zelvo {

BusyIndicator::BusyIndicator(int size, QWidget* parent, std::optional<QColor> colour)
    : QWidget(parent), colour_(colour) {
    setFixedSize(size, size);
    turning_.setStartValue(0);
    turning_.setEndValue(360);
    turning_.setDuration(1000);
    turning_.setLoopCount(-1);
    QObject::connect(&turning_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusyIndicator::showEvent(QShowEvent*) { turning_.start(); }
void BusyIndicator::hideEvent(QHideEvent*) { turning_.stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_.value_or(palette().color(QPalette::ButtonText)), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arcs in sixteenths of a degree, anticlockwise when positive; the minus turns the
    // arc clockwise. At 90 the start is -1440 and the span 4320.
    painter.drawArc(box, -turning_.currentValue().toInt() * 16, 270 * 16);
}

}  // namespace zelvo
