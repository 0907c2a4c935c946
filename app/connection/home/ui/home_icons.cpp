/*
 * Strokes each icon with a painter in one colour, using coordinates that are fractions of a
 * square's side, so one drawing serves every size. paintHomeIcon() fits that square into the given
 * box and draws straight onto the caller's device, as the chips use it. homeIcon() runs the same
 * drawing into pixmaps and collects them in a QIcon. Both shield icons share one outline from
 * shieldPath().
 */
#include "app/connection/home/ui/home_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <utility>

namespace zelvo {
namespace {

// Runs clockwise from the top centre. In a box of 100 by 100 at the origin it goes from (50, 0) to
// the shoulder (100, 18), curves by way of (100, 62) and (70, 92) to the tip (50, 100), then
// mirrors that curve up to (0, 18).
QPainterPath shieldPath(const QRectF& b) {
    QPainterPath path;
    path.moveTo(b.center().x(), b.top());
    path.lineTo(b.right(), b.top() + b.height() * 0.18);
    path.cubicTo(b.right(), b.top() + b.height() * 0.62, b.center().x() + b.width() * 0.2, b.bottom() - b.height() * 0.08,
                 b.center().x(), b.bottom());
    path.cubicTo(b.center().x() - b.width() * 0.2, b.bottom() - b.height() * 0.08, b.left(), b.top() + b.height() * 0.62,
                 b.left(), b.top() + b.height() * 0.18);
    // Draws the last edge, from the left shoulder back to the top centre, and gives that corner a
    // proper join.
    path.closeSubpath();
    return path;
}

}  // namespace

void paintHomeIcon(QPainter& painter, HomeIcon icon, const QRectF& box, const QColor& colour) {
    if (icon == HomeIcon::none) return;
    // Paired with restore() at the end, so the caller's pen, brush and render hints survive. The
    // early return above comes before it and leaves nothing to restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The largest square centred in the box. A box of 20 by 14 gives a side of 14 with 3 left free
    // on each side, so icons are never distorted.
    const double s = std::min(box.width(), box.height());
    const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // A tenth of the side, but at least 1.4. The floor applies up to a side of 14, the size the
    // chips use; a side of 24 gets 2.4.
    const double stroke = std::max(1.4, s * 0.1);
    QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke reaches half its width outside the path, so the shield is inset to stay within the
    // square.
    const QRectF inner = b.adjusted(s * 0.14, s * 0.1, -s * 0.14, -s * 0.1);
    switch (icon) {
        case HomeIcon::shieldCheck: {
            painter.drawPath(shieldPath(inner));
            QPainterPath check;
            check.moveTo(b.left() + s * 0.34, b.top() + s * 0.5);
            check.lineTo(b.left() + s * 0.46, b.top() + s * 0.62);
            check.lineTo(b.left() + s * 0.67, b.top() + s * 0.38);
            painter.drawPath(check);
            break;
        }
        case HomeIcon::shield:
            painter.drawPath(shieldPath(inner));
            break;
        case HomeIcon::spinner:
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at the top and sweeping 270 degrees leaves the upper right quarter
            // open. The picture is still; nothing here turns it.
            painter.drawArc(b.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15), 90 * 16, 270 * 16);
            break;
        case HomeIcon::traffic: {
            // The two shafts lie at 0.33 and 0.67, equally far from the centre. The left one has
            // its head at the bottom, the right one at the top.
            const double x1 = b.left() + s * 0.33, x2 = b.left() + s * 0.67;
            const double top = b.top() + s * 0.18, bottom = b.bottom() - s * 0.18, head = s * 0.16;
            painter.drawLine(QPointF(x1, top), QPointF(x1, bottom));
            painter.drawLine(QPointF(x1, bottom), QPointF(x1 - head, bottom - head));
            painter.drawLine(QPointF(x1, bottom), QPointF(x1 + head, bottom - head));
            painter.drawLine(QPointF(x2, bottom), QPointF(x2, top));
            painter.drawLine(QPointF(x2, top), QPointF(x2 - head, top + head));
            painter.drawLine(QPointF(x2, top), QPointF(x2 + head, top + head));
            break;
        }
        case HomeIcon::gear: {
            const QPointF c = b.center();
            const double outer = s * 0.42, ring = s * 0.28;
            // Eight teeth, 45 degrees apart, each a short line from the ring outwards to 0.42 of
            // the side.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                painter.drawLine(QPointF(c.x() + std::cos(a) * ring, c.y() + std::sin(a) * ring),
                                 QPointF(c.x() + std::cos(a) * outer, c.y() + std::sin(a) * outer));
            }
            painter.drawEllipse(c, ring, ring);
            painter.drawEllipse(c, s * 0.1, s * 0.1);
            break;
        }
        case HomeIcon::person: {
            const QPointF c = b.center();
            // The head spans 0.15 to 0.49 of the height. The shoulder curve below peaks at about
            // 0.64, which keeps the two strokes apart.
            painter.drawEllipse(QPointF(c.x(), b.top() + s * 0.32), s * 0.17, s * 0.17);
            QPainterPath body;
            body.moveTo(b.left() + s * 0.16, b.bottom() - s * 0.12);
            body.cubicTo(b.left() + s * 0.2, b.top() + s * 0.56, b.right() - s * 0.2, b.top() + s * 0.56,
                         b.right() - s * 0.16, b.bottom() - s * 0.12);
            painter.drawPath(body);
            break;
        }
        case HomeIcon::power: {
            const QRectF arc = b.adjusted(s * 0.14, s * 0.18, -s * 0.14, -s * 0.1);
            painter.drawArc(arc, 120 * 16, -240 * 16);
            painter.drawLine(QPointF(b.center().x(), b.top() + s * 0.08), QPointF(b.center().x(), b.top() + s * 0.48));
            break;
        }
        case HomeIcon::none:
            break;
    }
    painter.restore();
}

// Builds four pixmaps: normal and disabled, each at single and double density, so Qt can pick a
// sharp one for the screen. HomeIcon::none gives fully transparent pixmaps.
QIcon homeIcon(HomeIcon icon, const QColor& colour, int size) {
    QIcon result;
    // A disabled button's icon is drawn faded, so that it does not look like one that answers.
    QColor faded = colour;
    faded.setAlphaF(colour.alphaF() * kDisabledIconOpacity);
    for (const auto& [mode, ink] : {std::pair{QIcon::Normal, colour}, std::pair{QIcon::Disabled, faded}}) {
        for (const double ratio : {1.0, 2.0}) {
            QPixmap pixmap(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
            // Set before painting starts, so the painter works in logical pixels. At size 20 and
            // ratio 2 the pixmap has 40 pixels a side, yet the box below stays 20 and still fills
            // it.
            pixmap.setDevicePixelRatio(ratio);
            // A new pixmap's content is undefined until it is filled.
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            paintHomeIcon(painter, icon, QRectF(0, 0, size, size), ink);
            painter.end();
            result.addPixmap(pixmap, mode);
        }
    }
    return result;
}

}  // namespace zelvo
