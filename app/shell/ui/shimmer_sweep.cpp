/*
 * Moves a translucent white band over the widget by repainting on each tick of a looping
 * animation. A tick stores the 0 to 1 progress in value_ and asks for a repaint; paintEvent then
 * passes it with the style to paintShimmerFrame, which works from its arguments alone.
 * Construction leaves the animation stopped: showing the widget starts or resumes it, and hiding
 * pauses it.
 */
#include "app/shell/ui/shimmer_sweep.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

namespace zelvo {
namespace {

constexpr double kBandShare = 0.35;

QColor whiteAt(double opacity) {
    QColor colour(Qt::white);
    colour.setAlphaF(opacity);
    return colour;
}

}  // namespace

void paintShimmerFrame(QPainter& painter, const QSizeF& size, double t, double windowWidth, double peakOpacity,
                       double cornerRadius) {
    if (size.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pill: a radius beyond half the height rounds the ends fully.
    const double radius = std::min({cornerRadius, size.height() / 2, size.width() / 2});
    QPainterPath pill;
    pill.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.setClipPath(pill);
    const double bandWidth = size.width() * kBandShare;
    // With a window 400 wide and an element 100 wide, the offset goes from -400 to 400 and the 35
    // wide band overlaps the element only for t between about 0.456 and 0.625.
    const double offset = windowWidth * (2 * t - 1);
    const QRectF band(offset, 0, bandWidth, size.height());
    QLinearGradient gradient(band.topLeft(), band.topRight());
    gradient.setColorAt(0, whiteAt(0));
    gradient.setColorAt(0.5, whiteAt(peakOpacity));
    gradient.setColorAt(1, whiteAt(0));
    painter.fillRect(band, gradient);
    painter.restore();
}

ShimmerSweep::ShimmerSweep(QWidget* parent, bool animate, ShimmerSweepStyle style)
    : QWidget(parent), style_(style) {
    setObjectName("shimmerSweep");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // animation_ stays null from here on, which the paint, show and hide handlers test before
    // doing anything.
    if (!animate) return;
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(style_.period.count()));
    // -1 makes Qt repeat the animation until it is paused or stopped.
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        update();
    });
}

bool ShimmerSweep::running() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }

void ShimmerSweep::paintEvent(QPaintEvent*) {
    if (!animation_) return;
    QPainter painter(this);
    const QWidget* top = window();
    const double across = style_.acrossOwnWidth || !top ? width() : top->width();
    paintShimmerFrame(painter, QSizeF(size()), value_, across, style_.peakOpacity, style_.cornerRadius);
}

void ShimmerSweep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animation_) return;
    // start() would begin again at 0, so a paused sweep is resumed instead.
    if (animation_->state() == QAbstractAnimation::Paused) animation_->resume();
    else if (animation_->state() == QAbstractAnimation::Stopped) animation_->start();
}

void ShimmerSweep::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden window costs no work: the sweep goes on where it was once it is shown again.
    if (animation_ && animation_->state() == QAbstractAnimation::Running) animation_->pause();
}

}  // namespace zelvo
