// Drawing a picture a band of rows at a time gives the same pixels as drawing it at once: every row
// once, at any offset, part of the picture, and at a pixel ratio of two.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include "app/shell/ui/painters/banded_draw.h"

namespace zelvo {
namespace {

// A picture whose every pixel differs from its neighbours, half transparent, at `ratio`.
QImage pattern(int side, qreal ratio) {
    QImage picture(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 128 + (x * y) % 128));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QImage canvas(qreal ratio) {
    QImage image(QSize(300, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(20, 40, 60));
    return image;
}

TEST(BandedDrawTest, DrawsTheSamePixelsAsOneDraw) {
    struct Case {
        qreal ratio;
        QPointF target;
        QRectF source;
    };
    const Case cases[] = {
        {1, {0, 0}, {0, 0, 248, 248}},     // several bands and a short last one
        {1, {13, 27}, {10, 30, 100, 64}},  // exactly one band, offset
        {1, {5, 5}, {0, 100, 248, 1}},     // one row
        {2, {7, 9}, {0, 0, 160, 160}},     // a band is half as many logical rows
        {2, {0, 0}, {40, 17, 120, 131}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " source " << c.source.y() << "+" << c.source.height());
        const QImage picture = pattern(248, c.ratio);
        QImage once = canvas(c.ratio);
        {
            QPainter painter(&once);
            painter.drawImage(QRectF(c.target, c.source.size()), picture,
                              QRectF(c.source.topLeft() * c.ratio, c.source.size() * c.ratio));
        }
        QImage image = canvas(c.ratio);
        QImage pixmap = canvas(c.ratio);
        {
            QPainter painter(&image);
            drawInBands(painter, c.target, picture, c.source);
            QPainter onPixmap(&pixmap);
            drawInBands(onPixmap, c.target, QPixmap::fromImage(picture), c.source);
        }
        EXPECT_EQ(image, once);
        EXPECT_EQ(pixmap, once);
    }
}

// A fill run band by band over a region: the same pixels as one fill clipped to the region, nothing
// outside it, and the painter's clip as it was.
TEST(BandedDrawTest, AFillOverARegionDrawsTheSamePixelsAsOneFill) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        // Tall, with a hole where nothing may be drawn.
        const QRegion area = QRegion(20, 10, 200, 250) - QRegion(60, 100, 80, 40);
        const QRectF oval(15, 5, 230, 270);
        const auto setUp = [](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(200, 120, 40, 180));
        };
        QImage once = canvas(ratio);
        {
            QPainter painter(&once);
            setUp(painter);
            painter.setClipRegion(area);
            painter.drawEllipse(oval);
        }
        QImage banded = canvas(ratio);
        {
            QPainter painter(&banded);
            setUp(painter);
            drawInBands(painter, area, [&] { painter.drawEllipse(oval); });
            EXPECT_FALSE(painter.hasClipping()) << "the bands' clip stayed";
        }
        EXPECT_EQ(banded, once);
    }
}

}  // namespace
}  // namespace zelvo
