/*
 * Renders the mascot as a looping set of cached pictures. A phase becomes a bob and a breath in
 * birdMotionOf, paintMovingBird applies them around BirdPainter, and BirdFrames::at stores the
 * result once per loop step, trimmed, for draw to place by its offset. In BirdView a phase change
 * schedules a repaint, the repaint fetches the picture of the current step, and hiding the view
 * drops them all.
 */
#include "app/connection/home/ui/bird_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/shell/ui/painters/banded_draw.h"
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
    // Widget y grows downwards, so a positive wave lifts the mascot: at phase 0.25 the wave is 1,
    // giving dy −8 while connecting, or dy −1 with scale 1.02 while idle.
    return {-amplitude * wave, state == BirdVisualState::idle ? 1 + 0.02 * wave : 1.0};
}

void paintMovingBird(QPainter& painter, BirdVisualState state, double phase, const QRectF& box) {
    const BirdMotion motion = birdMotionOf(state, phase);
    painter.save();
    // The origin goes to the box's centre before scaling so that the breath grows evenly on all
    // sides, and dy is applied first so that the scale does not stretch it. The last translation
    // returns to the top left corner, since BirdPainter gets only a size.
    painter.translate(box.center().x(), box.center().y() + motion.dy);
    painter.scale(motion.scale, motion.scale);
    painter.translate(-box.width() / 2, -box.height() / 2);
    BirdPainter(state, phase).paint(painter, box.size());
    painter.restore();
}

namespace {

// The smallest rectangle of `image` (premultiplied) outside which every pixel is transparent; empty
// when all of it is.
QRect coveredPart(const QImage& image) {
    // The bounds start inside out, so the first covered pixel sets all four; right stays −1 if
    // there is none.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

int birdLoopSteps(BirdVisualState state) {
    const auto period = birdAnimationPeriod(state).count();
    const auto interval = birdFrameInterval(state).count();
    // A period of 1000 with an interval of 33 gives 30 steps. The minimum of 1 keeps the divisor
    // and the modulo in BirdFrames::at from being zero.
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(period) / static_cast<double>(interval))));
}

const BirdFrames::Frame& BirdFrames::at(BirdVisualState state, double phase, int side, int box, double scale, qreal ratio) {
    const int steps = birdLoopSteps(state);
    // The size check also catches an empty list, at first use or after clear(), because there is
    // at least one step.
    if (state_ != state || side_ != side || box_ != box || scale_ != scale || ratio_ != ratio ||
        static_cast<int>(frames_.size()) != steps) {
        frames_.assign(static_cast<std::size_t>(steps), Frame());
        state_ = state;
        side_ = side;
        box_ = box;
        scale_ = scale;
        ratio_ = ratio;
    }
    // The phase to the nearest step of the loop: the clock ticks once a step, so each tick shows the
    // next picture.
    const int step = static_cast<int>(std::lround(phase * steps)) % steps;
    // With 30 steps, a phase of 0.99 rounds to 30 and the modulo wraps it to picture 0, which
    // keeps the index in range at the loop's end.
    Frame& frame = frames_[static_cast<std::size_t>(step)];
    if (!frame.picture.isNull()) return frame;
    QImage square(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    square.setDevicePixelRatio(ratio);
    square.fill(Qt::transparent);
    ++drawn_;
    {
        // The block ends the painter before the pixels are read below.
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(side / 2.0, side / 2.0);
        painter.scale(scale, scale);
        // Painted at the step's own phase, not the requested one, so the picture does not depend
        // on which phase asked first.
        paintMovingBird(painter, state, static_cast<double>(step) / steps, QRectF(-box / 2.0, -box / 2.0, box, box));
    }
    // The square's transparent margins add nothing to what is drawn: only the covered part is kept.
    const QRect covered = coveredPart(square);
    frame.offset = covered.topLeft();
    // An entirely transparent square is kept whole: a null picture would count as not yet drawn
    // and be painted again on each call.
    frame.picture = covered.isEmpty() ? square : square.copy(covered);
    frame.picture.setDevicePixelRatio(ratio);
    return frame;
}

void BirdFrames::draw(QPainter& painter, const QPointF& squareTopLeft, const Frame& frame) {
    // The offset is in device pixels and the painter works in logical ones: 30 at ratio 2 moves
    // the picture by 15.
    drawInBands(painter, squareTopLeft + QPointF(frame.offset) / frame.picture.devicePixelRatio(), frame.picture,
                QRectF(QPointF(0, 0), frame.picture.deviceIndependentSize()));
}

void BirdFrames::clear() {
    frames_.clear();
    // Emptying a vector keeps its capacity, so the release of that memory is requested separately.
    frames_.shrink_to_fit();
}

int BirdFrames::held() const {
    return static_cast<int>(
        std::count_if(frames_.begin(), frames_.end(), [](const Frame& frame) { return !frame.picture.isNull(); }));
}

qsizetype BirdFrames::bytes() const {
    qsizetype bytes = 0;
    for (const Frame& frame : frames_) bytes += frame.picture.sizeInBytes();
    return bytes;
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
    const int side = width();
    // The pixel ratio is read at each paint, so a move to a screen with another ratio makes at()
    // redraw the pictures.
    BirdFrames::draw(painter, QPointF(0, 0), frames_.at(animation_->state(), animation_->phase(), side, side, 1, devicePixelRatioF()));
}

void BirdView::hideEvent(QHideEvent* event) {
    frames_.clear();
    QWidget::hideEvent(event);
}

}  // namespace zelvo
