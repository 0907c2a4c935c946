#include "app/connection/home/ui/bird_view.h"

#include <QPainter>
#include <cmath>

#include "app/shell/ui/painters/painter_animations.h"

namespace zelvo {

BirdMotion birdMotionOf(BirdVisualState state, double phase) {
    const double wave = std::sin(2 * M_PI * phase);
    double amplitude = 0;
    switch (state) {
        case BirdVisualState::mini: amplitude = 0; break;
        case BirdVisualState::idle: amplitude = 1; break;
        case BirdVisualState::connecting: amplitude = 8; break;
        case BirdVisualState::connected: amplitude = 6; break;
    }
    return {-amplitude * wave, state == BirdVisualState::idle ? 1 + 0.02 * wave : 1.0};
}

void paintMovingBird(QPainter& painter, BirdVisualState state, double phase, const QRectF& box) {
    const BirdMotion motion = birdMotionOf(state, phase);
    painter.save();
    painter.translate(box.center().x(), box.center().y() + motion.dy);
    painter.scale(motion.scale, motion.scale);
    painter.translate(-box.width() / 2, -box.height() / 2);
    BirdPainter(state, phase).paint(painter, box.size());
    painter.restore();
}

BirdView::BirdView(BirdVisualState state, int size, QWidget* parent, std::shared_ptr<Scheduler> scheduler)
    : QWidget(parent), animation_(new BirdAnimation(this, state, std::move(scheduler))) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(animation_, &BirdAnimation::phaseChanged, this, [this] { update(); });
}

BirdVisualState BirdView::state() const { return animation_->state(); }

void BirdView::setState(BirdVisualState state) {
    if (state == animation_->state()) return;
    animation_->setState(state);
    update();
}

void BirdView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMovingBird(painter, animation_->state(), animation_->phase(), QRectF(rect()));
}

}  // namespace zelvo
