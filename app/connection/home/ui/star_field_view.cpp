#include "app/connection/home/ui/star_field_view.h"

#include <QPainter>
#include <QRegion>
#include <cmath>

#include "app/connection/home/ui/home_colours.h"
#include "app/shell/ui/painters/painter_animations.h"

namespace zelvo {

StarPlacement starPlacement(int index, const QSizeF& box) {
    const double a = (index + 1) * 0.137;
    const double x = (std::fmod(7.23 * a, 0.9) + 0.05) * box.width();
    const double y = (std::fmod(5.17 * a, 0.8) + 0.1) * box.height();
    const double diameter = std::fmod(19 * a, 3.0) + 2;
    const auto period = std::chrono::milliseconds(3000 + static_cast<long>(std::lround(10000 * a)) % 3000);
    const auto delay = std::chrono::milliseconds(static_cast<long>(std::lround(8000 * a)) % 4000);
    return {QRectF(x, y, diameter, diameter), period, delay};
}

StarLook starLookAt(double twinkle) {
    const double v = 0.5 + 0.5 * std::sin(2 * M_PI * twinkle);
    return {0.05 + 0.15 * v, 0.8 + 0.4 * v};
}

StarFieldView::StarFieldView(int count, std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(std::move(scheduler)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setCount(count);
}

void StarFieldView::setCount(int count) {
    if (count == this->count()) return;
    for (TwinkleAnimation* star : stars_) delete star;
    stars_.clear();
    for (int i = 0; i < count; ++i) {
        const StarPlacement placement = starPlacement(i, QSizeF(1, 1));
        auto* star = new TwinkleAnimation(this, placement.period, placement.delay, scheduler_);
        connect(star, &TwinkleAnimation::valueChanged, this, [this] {
            if (frames_.ready()) repaintStars();
        });
        stars_.push_back(star);
    }
    update();
}

void StarFieldView::repaintStars() {
    // Only the stars' own boxes: the card under the field need not be repainted whole.
    QRegion dirty;
    for (int i = 0; i < count(); ++i) {
        const QRectF dot = starPlacement(i, QSizeF(size())).dot;
        const double grown = dot.width() * 0.2 + 1;
        dirty += dot.adjusted(-grown, -grown, grown, grown).toAlignedRect();
    }
    update(dirty);
}

void StarFieldView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count(); ++i) {
        const StarPlacement placement = starPlacement(i, QSizeF(size()));
        const StarLook look = starLookAt(stars_[static_cast<std::size_t>(i)]->value());
        const double d = placement.dot.width() * look.scale;
        painter.setBrush(faded(homecolours::kWhite, look.opacity));
        painter.drawEllipse(QRectF(placement.dot.center().x() - d / 2, placement.dot.center().y() - d / 2, d, d));
    }
}

}  // namespace zelvo
