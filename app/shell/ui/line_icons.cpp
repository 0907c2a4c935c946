/*
 * Draws icons as strokes on a 24-unit grid and keeps the finished ones in one hash for the whole
 * process. lineIcon() turns its arguments into a key; when sharedIcon() finds no entry, it calls
 * back to have the icon painted at two pixel ratios. paintLineIconPixmap() sets up scale and pen
 * before paintOnGrid() draws. Standard icons of the style share the hash under another key prefix.
 * The hash has no lock.
 */
#include "app/shell/ui/line_icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace zelvo {
namespace {

// Draws `icon` on a 24 × 24 grid.
void paintOnGrid(QPainter& p, LineIcon icon) {
    // The shapes rely on the pen and the empty brush set by paintLineIconPixmap(). A case may
    // change the pen, since each icon gets a painter of its own.
    switch (icon) {
        case LineIcon::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            return;
        case LineIcon::info:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
            // A point drawn with a round cap is a disc as wide as the pen, here a little heavier
            // than the 2.0 strokes.
            p.setPen(QPen(p.pen().color(), 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(QPointF(12, 7.6));
            return;
        case LineIcon::check:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({QPointF(8, 12.3), QPointF(10.8, 15), QPointF(16, 9.3)}));
            return;
        case LineIcon::warning: {
            QPainterPath triangle;
            triangle.moveTo(12, 3.5);
            triangle.lineTo(21, 19.5);
            triangle.lineTo(3, 19.5);
            triangle.closeSubpath();
            p.drawPath(triangle);
            p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
            p.setPen(QPen(p.pen().color(), 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(QPointF(12, 16.6));
            return;
        }
        case LineIcon::send: {
            QPainterPath plane;
            plane.moveTo(3.5, 11);
            plane.lineTo(20.5, 4);
            plane.lineTo(14.5, 20.5);
            plane.lineTo(11, 13);
            plane.closeSubpath();
            p.drawPath(plane);
            p.drawLine(QPointF(11, 13), QPointF(20.5, 4));
            return;
        }
        case LineIcon::refresh: {
            const QRectF ring(5, 5, 14, 14);
            // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
            // runs from 40° to 320° and leaves a gap of 80° on the right.
            p.drawArc(ring, 40 * 16, 280 * 16);
            // The arrow head at the arc's start (40°), pointing along the turn.
            const double a = 40.0 * M_PI / 180.0;
            // The sine is subtracted because y grows downwards; the tip lands at about (17.4,
            // 7.5).
            const QPointF tip(12 + 7 * std::cos(a), 12 - 7 * std::sin(a));
            p.drawPolyline(QPolygonF({tip + QPointF(-4.2, -0.6), tip, tip + QPointF(0.4, -4.2)}));
            return;
        }
        case LineIcon::plus:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            return;
        case LineIcon::globe:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 3.8, 9);
            p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
            p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
            return;
        case LineIcon::search:
            p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
            // The handle starts at the ring's lower right edge, which lies at about 15.1 on both
            // axes.
            p.drawLine(QPointF(15.3, 15.3), QPointF(20, 20));
            return;
    }
}

}  // namespace

QPixmap paintLineIconPixmap(const std::function<void(QPainter&)>& drawOnGrid, const QColor& colour, int size,
                            qreal devicePixelRatio, bool mirrored) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // With the ratio set before the painter opens, drawing stays in logical pixels: size 24 at
    // ratio 2.0 fills 48 × 48 pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (mirrored) {
        // Maps x to size - x. The shift comes before the grid scale, so it counts logical pixels:
        // at size 48, grid x 6 scales to 12 and lands at 36.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    // This scales the pen too: at size 12 the strokes are one logical pixel wide.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawOnGrid(painter);
    return pixmap;
}

QPixmap lineIconPixmap(LineIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
    return paintLineIconPixmap([icon](QPainter& p) { paintOnGrid(p, icon); }, colour, size, devicePixelRatio);
}

QIcon lineIcon(LineIcon icon, const QColor& colour, int size) {
    // rgba64() includes alpha, so colours that differ only in transparency get separate icons.
    const QString key = QStringLiteral("line/%1/%2/%3").arg(int(icon)).arg(quint64(colour.rgba64())).arg(size);
    return sharedIcon(key, [&] {
        QIcon result;
        for (qreal ratio : {1.0, 2.0}) result.addPixmap(lineIconPixmap(icon, colour, size, ratio));
        return result;
    });
}

namespace {

QHash<QString, QIcon>& iconsByKey() {
    static QHash<QString, QIcon> icons;
    return icons;
}

}  // namespace

QIcon sharedIcon(const QString& key, const std::function<QIcon()>& make) {
    QHash<QString, QIcon>& icons = iconsByKey();
    if (const auto found = icons.constFind(key); found != icons.constEnd()) return *found;
    // Pixmaps are let go while the application object still exists.
    static const bool releasedAtExit = [] {
        // The initialiser of a static local runs once, so the routine is registered at the first
        // missing key and not again for later ones.
        qAddPostRoutine([] { iconsByKey().clear(); });
        return true;
    }();
    (void)releasedAtExit;
    // Whatever make() returns is kept, even a null icon, so it is not called again for this key.
    return icons.insert(key, make()).value();
}

QIcon sharedStandardIcon(const QWidget* widget, QStyle::StandardPixmap which) {
    // The key holds the kind but not the widget: the first widget to ask supplies the icon that
    // later callers get too.
    return sharedIcon(QStringLiteral("standard/%1").arg(int(which)),
                      [&] { return widget->style()->standardIcon(which, nullptr, widget); });
}

}  // namespace zelvo
