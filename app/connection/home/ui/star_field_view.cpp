/*
 * Each star's place and rhythm are recomputed from its index, so the view stores just the count
 * and one running time. The frame clock adds to that time and marks the twinkling stars' boxes for
 * repaint; painting then turns the time into a twinkle, and the twinkle into opacity and scale.
 */
#include "app/connection/home/ui/star_field_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>

#include "app/connection/home/ui/home_colours.h"
#include "app/shell/ui/painters/painter_animations.h"

namespace zelvo {

// The remainders scatter the stars yet bound them: left edge from 5 to 95 % of the width, top from
// 10 to 90 % of the height, diameter from 2 to 5, period 3000 to 5999 ms, delay 0 to 3999 ms. Star
// 0 has a = 0.137, hence a period of 4370 ms and a delay of 1096 ms.
StarPlacement starPlacement(int index, const QSizeF& box) {
    const double a = (index + 1) * 0.137;
    const double x = (std::fmod(7.23 * a, 0.9) + 0.05) * box.width();
    const double y = (std::fmod(5.17 * a, 0.8) + 0.1) * box.height();
    const double diameter = std::fmod(19 * a, 3.0) + 2;
    const auto period = std::chrono::milliseconds(3000 + static_cast<long>(std::lround(10000 * a)) % 3000);
    const auto delay = std::chrono::milliseconds(static_cast<long>(std::lround(8000 * a)) % 4000);
    return {QRectF(x, y, diameter, diameter), period, delay};
}

double starTwinkleAt(std::chrono::milliseconds shown, std::chrono::milliseconds period, std::chrono::milliseconds delay) {
    if (shown <= delay || period.count() <= 0) return 0;
    // Up for one period, down for the next.
    const double t = std::fmod(static_cast<double>((shown - delay).count()), 2.0 * static_cast<double>(period.count())) /
                     static_cast<double>(period.count());
    // With a period of 4000 ms, 6000 ms after the delay t is 1.5, which folds back to 0.5.
    return t <= 1 ? t : 2 - t;
}

StarLook starLookAt(double twinkle) {
    const double v = 0.5 + 0.5 * std::sin(2 * M_PI * twinkle);
    return {0.05 + 0.15 * v, 0.8 + 0.4 * v};
}

StarFieldView::StarFieldView(int count, std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent), frames_(new FrameClock(this, std::move(scheduler), kFrame)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(frames_, &FrameClock::ticked, this, &StarFieldView::onFrame);
    setCount(count);
}

void StarFieldView::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    shown_ = std::chrono::milliseconds(0);
    frames_->setWanted(count_ > 0);
    update();
}

double StarFieldView::twinkle(int index) const {
    // Period and delay do not depend on the box, so a unit box will do.
    const StarPlacement placement = starPlacement(index, QSizeF(1, 1));
    return starTwinkleAt(shown_, placement.period, placement.delay);
}

bool StarFieldView::twinkling() const { return frames_->running(); }

void StarFieldView::onFrame(std::chrono::milliseconds elapsed) {
    shown_ += elapsed;
    // Only the boxes of the stars that twinkle: the card under the field need not be repainted whole.
    QRegion dirty;
    for (int i = 0; i < count_; ++i) {
        const StarPlacement placement = starPlacement(i, QSizeF(size()));
        if (shown_ > placement.delay) {
            const QRectF dot = placement.dot;
            // At scale 1.2 a star 5 wide reaches 0.5 past its dot on each side; the margin of 2
            // covers that and the smoothed edge.
            const double grown = dot.width() * 0.2 + 1;
            dirty += dot.adjusted(-grown, -grown, grown, grown).toAlignedRect();
        }
    }
    if (!dirty.isEmpty()) update(dirty);
}

void StarFieldView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count_; ++i) {
        const StarPlacement placement = starPlacement(i, QSizeF(size()));
        // A frame of the button above repaints the field under it too: only the stars there are drawn.
        const double grown = placement.dot.width() * 0.2 + 1;
        if (!event->region().intersects(placement.dot.adjusted(-grown, -grown, grown, grown).toAlignedRect())) continue;
        const StarLook look = starLookAt(starTwinkleAt(shown_, placement.period, placement.delay));
        const double d = placement.dot.width() * look.scale;
        painter.setBrush(faded(homecolours::kWhite, look.opacity));
        painter.drawEllipse(QRectF(placement.dot.center().x() - d / 2, placement.dot.center().y() - d / 2, d, d));
    }
}

}  // namespace zelvo
