/*
 * Turns each support icon into a few strokes and hands the result out as a pixmap or an icon. The
 * geometry sits in one function in grid units; paintLineIconPixmap receives it as a callback
 * together with the colour, size, pixel ratio and mirroring, so the shapes don't deal with any of
 * those. The icon variant wraps such a pixmap and goes through sharedIcon, under a key built from
 * the arguments that change the picture.
 */
#include "app/support/support_icons.h"

#include "app/shell/ui/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <utility>

namespace zelvo {
namespace {

// Every icon is drawn on a 24 x 24 grid with a 2-unit stroke.
void draw(QPainter& p, SupportIcon icon) {
    // There is no default case, so a new enumerator draws nothing until it gets a case here.
    switch (icon) {
    case SupportIcon::mail:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)}));
        break;
    case SupportIcon::messenger: {
        QPainterPath plane;
        plane.moveTo(21, 3.5);
        plane.lineTo(3, 11);
        plane.lineTo(9.5, 13.5);
        plane.lineTo(12, 20.5);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(9.5, 13.5), QPointF(21, 3.5));
        break;
    }
    case SupportIcon::link:
        // The two links are laid end to end along the x axis, meeting at the origin, and the
        // painter is turned 45 degrees counter-clockwise about the grid's centre. The restore
        // keeps that transform from leaking to the caller.
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-10, -3.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(0, -3.5, 10, 7), 3.5, 3.5);
        p.restore();
        break;
    case SupportIcon::clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case SupportIcon::copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        // The sheet behind is an open line whose ends, (16, 5) and (6, 17), stop short of the
        // front sheet at x 8 and y 8, so it doesn't show through the unfilled front.
        p.drawPolyline(QPolygonF({QPointF(16, 5), QPointF(16, 3), QPointF(4, 3), QPointF(4, 17), QPointF(6, 17)}));
        break;
    case SupportIcon::open:
        // The box stays open at its top right corner, between (11, 4) and (20, 13), to let the
        // arrow out.
        p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(20, 4));
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
        break;
    case SupportIcon::bug:
        p.drawEllipse(QRectF(7, 7, 10, 14));
        p.drawLine(QPointF(12, 10), QPointF(12, 21));
        // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock, so this is
        // the upper half of the circle.
        p.drawArc(QRectF(9, 3, 6, 6), 0, 180 * 16);
        for (double y : {10.0, 14.0, 18.0}) {
            p.drawLine(QPointF(7, y), QPointF(3.5, y - 1.5));
            p.drawLine(QPointF(17, y), QPointF(20.5, y - 1.5));
        }
        break;
    case SupportIcon::chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        p.drawPath(bubble);
        p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(7, 21), QPointF(12, 17)}));
        // A point is as wide as the pen, which makes it a visible dot.
        for (double x : {8.0, 12.0, 16.0}) p.drawPoint(QPointF(x, 10.5));
        break;
    }
    case SupportIcon::error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case SupportIcon::send:
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    case SupportIcon::back:
        p.drawLine(QPointF(20, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case SupportIcon::refresh:
        // From 60 degrees over 270 to 330, leaving a quarter open at the right. The arc starts at
        // about (16, 5.1), the middle point of the arrow head below, so the two must move
        // together.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 270 * 16);
        p.drawPolyline(QPolygonF({QPointF(14.5, 2.5), QPointF(16, 5.1), QPointF(13.2, 6.8)}));
        break;
    case SupportIcon::power:
        // From 125 degrees over 290 to 415, that is 55: the gap of 70 degrees is centred on the
        // top, where the vertical line passes.
        p.drawArc(QRectF(4, 4.5, 16, 16), 125 * 16, 290 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 11));
        break;
    case SupportIcon::shield: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(20, 6);
        shield.cubicTo(20, 13, 17, 18, 12, 21);
        // Mirrors the curve above about x = 12, with 20 becoming 4 and 17 becoming 7.
        shield.cubicTo(7, 18, 4, 13, 4, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    case SupportIcon::sliders:
        for (const auto& [y, knob] : {std::pair{6.0, 15.0}, std::pair{12.0, 8.0}, std::pair{18.0, 13.0}}) {
            // The line breaks off at the knob's radius of 2 on both sides so that it doesn't cross
            // the unfilled circle: a knob at 15 leaves 3 to 13 and 17 to 21.
            p.drawLine(QPointF(3, y), QPointF(knob - 2, y));
            p.drawLine(QPointF(knob + 2, y), QPointF(21, y));
            p.drawEllipse(QPointF(knob, y), 2, 2);
        }
        break;
    case SupportIcon::devices:
        p.drawRoundedRect(QRectF(2, 4, 15, 11), 1.5, 1.5);
        p.drawLine(QPointF(6, 19), QPointF(13, 19));
        p.drawLine(QPointF(9.5, 15), QPointF(9.5, 19));
        p.drawRoundedRect(QRectF(16, 9, 6, 11), 1.5, 1.5);
        break;
    }
}

}  // namespace

QPixmap supportIconPixmap(SupportIcon icon, const QColor& colour, int size, qreal devicePixelRatio, bool mirrored) {
    return paintLineIconPixmap([icon](QPainter& p) { draw(p, icon); }, colour, size, devicePixelRatio, mirrored);
}

QIcon supportIcon(SupportIcon icon, const QColor& colour, int size, bool mirrored) {
    // The key has to name every argument that alters the drawing, or two different icons would
    // share one entry. The colour goes in with its alpha, at 16 bits a channel.
    const QString key = QStringLiteral("support/%1/%2/%3/%4")
                            .arg(int(icon))
                            .arg(quint64(colour.rgba64()))
                            .arg(size)
                            .arg(mirrored ? 1 : 0);
    return sharedIcon(key, [&] {
        QIcon result;
        // The ratio is fixed here and so is absent from the key; if it became variable, it would
        // have to join it.
        result.addPixmap(supportIconPixmap(icon, colour, size, 2.0, mirrored));
        return result;
    });
}

}  // namespace zelvo
