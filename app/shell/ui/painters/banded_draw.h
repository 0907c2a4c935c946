// Drawing a large picture a band of rows at a time.
//
// The raster paint engine hands any fill of more than 95 rows to the toolkit's thread pool and waits
// for it: for the few small pictures an animation frame copies, waking those threads costs more than
// the copy itself. Bands of 64 rows keep each fill on the calling thread.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QRegion>

#include <functional>

namespace zelvo {

// Draws the part `source` (in the picture's device-independent pixels) of `picture` with its top-left
// at `target`, in bands.
void drawInBands(QPainter& painter, const QPointF& target, const QImage& picture, const QRectF& source);
void drawInBands(QPainter& painter, const QPointF& target, const QPixmap& picture, const QRectF& source);

// Fills `area` (the painter's logical coordinates) with `brush`, in bands.
void fillInBands(QPainter& painter, const QRect& area, const QBrush& brush);

// Runs `draw` once per band of `area` (the painter's logical coordinates) with the painter clipped to
// that band: for a fill that is not a picture, such as a gradient. The clip is restored afterwards.
void drawInBands(QPainter& painter, const QRegion& area, const std::function<void()>& draw);

}  // namespace zelvo
