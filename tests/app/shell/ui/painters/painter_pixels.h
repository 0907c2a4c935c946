// Renders a painter into an image and reads its pixels, for the painter tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace zelvo::testing {

template <class Painter>
QImage render(const Painter& painter, QSize size, Qt::LayoutDirection direction = Qt::LeftToRight) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setLayoutDirection(direction);
    painter.paint(p, QSizeF(size));
    p.end();
    return image;
}

// The pixel under the point at (fx, fy) of the image's width and height.
inline QColor pixelAt(const QImage& image, double fx, double fy) {
    return image.pixelColor(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
}

// Matches an opaque colour within `tolerance` per channel; with no colour, a fully transparent pixel.
inline ::testing::AssertionResult looksLike(const QColor& actual, const std::optional<QColor>& expected,
                                            int tolerance = 3) {
    const auto text = [](const QColor& c) {
        return c.name(QColor::HexRgb).toStdString() + " alpha " + std::to_string(c.alpha());
    };
    if (!expected) {
        if (actual.alpha() == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected transparent, got " << text(actual);
    }
    const bool close = std::abs(actual.red() - expected->red()) <= tolerance &&
                       std::abs(actual.green() - expected->green()) <= tolerance &&
                       std::abs(actual.blue() - expected->blue()) <= tolerance &&
                       std::abs(actual.alpha() - expected->alpha()) <= tolerance;
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << text(*expected) << ", got " << text(actual);
}

inline QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

}  // namespace zelvo::testing
