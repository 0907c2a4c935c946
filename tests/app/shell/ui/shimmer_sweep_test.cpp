// The shimmer sweep: where the band shows in a narrow badge over one period, its clip to the pill,
// its brightness, and that it runs only while shown (and not at all when left out).
#include "app/shell/ui/shimmer_sweep.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// The badge's pixels after one frame over a transparent background: how many are lit, and the
// brightest alpha.
struct Lit {
    int pixels = 0;
    int maxAlpha = 0;
    bool cornerLit = false;
};

Lit frameOf(QSize badge, double t, double windowWidth) {
    QImage image(badge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintShimmerFrame(painter, QSizeF(badge), t, windowWidth);
    painter.end();
    Lit lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (alpha > 0) ++lit.pixels;
            lit.maxAlpha = std::max(lit.maxAlpha, alpha);
        }
    lit.cornerLit = qAlpha(image.pixel(0, 0)) > 0 || qAlpha(image.pixel(0, image.height() - 1)) > 0;
    return lit;
}

TEST(ShimmerSweep, InANarrowBadgeTheBandShowsOnlyWhileItCrossesIt) {
    // A 100 x 30 badge in a 530-wide window: the band (35 wide) is over the badge while its offset
    // 530 * (2t - 1) lies between -35 and 100, that is for t from about 0.467 to 0.594.
    const QSize badge(100, 30);
    int litFrames = 0;
    constexpr int kFrames = 100;
    for (int i = 0; i < kFrames; ++i) {
        const double t = i / double(kFrames);
        const Lit lit = frameOf(badge, t, 530);
        const double offset = 530 * (2 * t - 1);
        const bool overlaps = offset > -35 && offset < 100;
        EXPECT_EQ(lit.pixels > 0, overlaps) << "t " << t;
        if (lit.pixels > 0) ++litFrames;
    }
    EXPECT_LT(litFrames, kFrames / 5) << "most of the period shows no band";
    EXPECT_GT(litFrames, 0);
}

TEST(ShimmerSweep, TheBandIsASoftQuarterWhiteClippedToThePill) {
    const Lit middle = frameOf(QSize(200, 40), 0.5, 200);  // offset 0: the band at the left end
    EXPECT_GT(middle.pixels, 0);
    EXPECT_FALSE(middle.cornerLit) << "the pill's rounded end is clipped";
    EXPECT_NEAR(middle.maxAlpha, 64, 4) << "25 % white at its middle";
    EXPECT_LE(middle.pixels, int(200 * 0.35 * 40)) << "35 % of the width at most";
}

TEST(ShimmerSweep, RunsOnlyWhileShownAndNotAtAllWhenLeftOut) {
    QWidget window;
    window.resize(300, 100);
    auto* sweep = new ShimmerSweep(&window);
    sweep->setGeometry(10, 10, 120, 30);
    EXPECT_FALSE(sweep->running());
    window.show();
    EXPECT_TRUE(sweep->running());
    ASSERT_TRUE(testing::spinUntil([&] { return sweep->value() > 0; }, std::chrono::seconds(2)));
    window.hide();
    EXPECT_FALSE(sweep->running());
    window.show();
    EXPECT_TRUE(sweep->running());

    auto* still = new ShimmerSweep(&window, false);
    still->setGeometry(10, 50, 120, 30);
    still->show();
    EXPECT_FALSE(still->running());
    QImage image(still->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    still->render(&image, {}, {}, QWidget::DrawChildren);
    bool anyLit = false;
    for (int y = 0; y < image.height() && !anyLit; ++y)
        for (int x = 0; x < image.width() && !anyLit; ++x) anyLit = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_FALSE(anyLit);
}

}  // namespace
}  // namespace zelvo
