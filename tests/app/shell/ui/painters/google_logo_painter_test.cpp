// The sign-in logo: each colour on its part of the mark, the mark square and centred in any box,
// and all grey at 55 % when disabled.
#include <algorithm>
#include <optional>
#include <vector>

#include "app/shell/ui/painters/google_logo_painter.h"
#include "tests/app/shell/ui/painters/painter_pixels.h"

namespace zelvo {
namespace {

using testing::looksLike;
using testing::render;
using Colours = GoogleLogoPainter::Colours;

struct GridSample {
    double x, y;  // in the mark's 18 x 18 grid
    std::optional<QColor> colour;
    const char* what;
};

const std::vector<GridSample> kMark = {
    {14, 9, Colours::kBlue, "the bar"},
    {16.8, 12, Colours::kBlue, "the right-hand side below the bar"},
    {9, 17, Colours::kGreen, "the bottom"},
    {1, 9, Colours::kYellow, "the left-hand side"},
    {9, 1, Colours::kRed, "the top"},
    {6, 9, std::nullopt, "the hole"},
    {15.5, 5.5, std::nullopt, "the opening, on the right"},
    {0.6, 0.6, std::nullopt, "outside the ring"},
    {17.4, 17.4, std::nullopt, "outside the ring"},
};

// The pixel under grid point (x, y) of a mark of side `side` placed at `origin`.
QColor gridPixel(const QImage& image, QPointF origin, double side, double x, double y) {
    return image.pixelColor(static_cast<int>(origin.x() + x * side / 18), static_cast<int>(origin.y() + y * side / 18));
}

TEST(GoogleLogoPainterTest, EachPartInItsColourInASquareCentredInTheBox) {
    struct Box {
        QSize size;
        QPointF origin;  // of the centred square
        double side;
    };
    for (const Box& box : {Box{{180, 180}, {0, 0}, 180}, Box{{300, 180}, {60, 0}, 180}, Box{{180, 300}, {0, 60}, 180},
                           Box{{90, 90}, {0, 0}, 90}}) {
        const QImage image = render(GoogleLogoPainter(), box.size);
        SCOPED_TRACE(std::to_string(box.size.width()) + "x" + std::to_string(box.size.height()));
        for (const GridSample& s : kMark)
            EXPECT_TRUE(looksLike(gridPixel(image, box.origin, box.side, s.x, s.y), s.colour))
                << s.what << " at (" << s.x << ", " << s.y << ")";
        // Beside the square, nothing.
        if (box.origin.x() > 0) {
            EXPECT_EQ(image.pixelColor(static_cast<int>(box.origin.x() / 2), box.size.height() / 2).alpha(), 0);
            EXPECT_EQ(image.pixelColor(box.size.width() - static_cast<int>(box.origin.x() / 2), box.size.height() / 2).alpha(), 0);
        }
        if (box.origin.y() > 0) {
            EXPECT_EQ(image.pixelColor(box.size.width() / 2, static_cast<int>(box.origin.y() / 2)).alpha(), 0);
            EXPECT_EQ(image.pixelColor(box.size.width() / 2, box.size.height() - static_cast<int>(box.origin.y() / 2)).alpha(), 0);
        }
    }
}

TEST(GoogleLogoPainterTest, DisabledIsOneGreyAt55Percent) {
    const QImage image = render(GoogleLogoPainter(true), {180, 180});
    const QColor grey = testing::withAlpha(Colours::kDisabled, 140);
    for (const GridSample& s : kMark)
        EXPECT_TRUE(looksLike(gridPixel(image, {0, 0}, 180, s.x, s.y), s.colour ? std::optional(grey) : std::nullopt))
            << s.what;
    // Where two parts meet, no pixel is laid on twice (darker than the grey).
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, image.pixelColor(x, y).alpha());
    EXPECT_LE(most, 141);
}

TEST(GoogleLogoPainterTest, RepaintsOnlyWhenEnabledOrDisabled) {
    EXPECT_FALSE(GoogleLogoPainter(false).shouldRepaint(GoogleLogoPainter(false)));
    EXPECT_TRUE(GoogleLogoPainter(true).shouldRepaint(GoogleLogoPainter(false)));
}

}  // namespace
}  // namespace zelvo
