/*
 * Splits a large picture copy, fill or clipped drawing into horizontal bands, worked through from
 * top to bottom. Both picture overloads share one template and size the bands by the picture's
 * pixel ratio; the other two functions go by the ratio of the painter's device. Bands meet without
 * overlapping in logical coordinates, so translucent content is not blended twice.
 */
#include "app/shell/ui/painters/banded_draw.h"

#include <algorithm>
#include <type_traits>

namespace zelvo {
namespace {

// Fewer rows than the raster engine's threshold for spreading a fill over its threads.
constexpr double kBandRows = 64;

template <typename Picture>
void drawBands(QPainter& painter, const QPointF& target, const Picture& picture, const QRectF& source) {
    // A band of the source in device pixels must stay under the threshold whatever the pixel ratio.
    const double rows = kBandRows / std::max<qreal>(1.0, picture.devicePixelRatio());
    // A source 150 rows high at ratio 2.0 goes in steps of 32: four full bands and a last one of
    // 22.
    for (double top = source.top(); top < source.bottom(); top += rows) {
        const double height = std::min(rows, source.bottom() - top);
        const QRectF band(source.left(), top, source.width(), height);
        const QPointF at(target.x(), target.y() + (top - source.top()));
        const double ratio = picture.devicePixelRatio();
        // The target is in logical units, but the source rectangle counts the picture's own
        // pixels.
        const QRectF pixels(band.topLeft() * ratio, band.size() * ratio);
        if constexpr (std::is_same_v<Picture, QImage>)
            painter.drawImage(QRectF(at, band.size()), picture, pixels);
        else
            painter.drawPixmap(QRectF(at, band.size()), picture, pixels);
    }
}

}  // namespace

void drawInBands(QPainter& painter, const QPointF& target, const QImage& picture, const QRectF& source) {
    drawBands(painter, target, picture, source);
}

void drawInBands(QPainter& painter, const QPointF& target, const QPixmap& picture, const QRectF& source) {
    drawBands(painter, target, picture, source);
}

void fillInBands(QPainter& painter, const QRect& area, const QBrush& brush) {
    // QRect needs whole rows, and a step of 0 would never end the loop, hence at least 1.
    const int rows = std::max(1, static_cast<int>(kBandRows / std::max<qreal>(1.0, painter.device()->devicePixelRatioF())));
    // QRect::bottom() is the last row inside the area: for top 0 and height 100 it is 99, giving
    // bands of 64 and 36.
    for (int top = area.top(); top <= area.bottom(); top += rows)
        painter.fillRect(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)), brush);
}

void drawInBands(QPainter& painter, const QRegion& area, const std::function<void()>& draw) {
    if (area.isEmpty()) return;
    const int rows = std::max(1, static_cast<int>(kBandRows / std::max<qreal>(1.0, painter.device()->devicePixelRatioF())));
    const QRect bounds = area.boundingRect();
    painter.save();
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        const QRegion band = area & QRect(bounds.left(), top, bounds.width(), rows);
        // A region in separate pieces can leave a band with nothing to draw.
        if (band.isEmpty()) continue;
        // This replaces the previous band's clip; intersecting with it would leave nothing from
        // the second band on.
        painter.setClipRegion(band);
        draw();
    }
    painter.restore();
}

}  // namespace zelvo
