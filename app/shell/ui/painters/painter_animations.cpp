#include "app/shell/ui/painters/painter_animations.h"

#include <QEvent>
#include <QWidget>

namespace zelvo {

namespace {

// Starts or resumes `animation` while `view` is shown, pauses it while hidden.
void followVisibility(QAbstractAnimation* animation, const QWidget* view) {
    if (view->isVisible()) {
        if (animation->state() == QAbstractAnimation::Paused)
            animation->resume();
        else if (animation->state() == QAbstractAnimation::Stopped)
            animation->start();
    } else if (animation->state() == QAbstractAnimation::Running) {
        animation->pause();
    }
}

}  // namespace

BirdAnimation::BirdAnimation(QWidget* view, BirdVisualState state)
    : QObject(view), view_(view), state_(state), animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(birdAnimationPeriod(state).count()));
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { emit phaseChanged(value.toDouble()); });
    view_->installEventFilter(this);
    followVisibility(animation_, view_);
}

double BirdAnimation::phase() const {
    return animation_->state() == QAbstractAnimation::Stopped ? 0.0 : animation_->currentValue().toDouble();
}

void BirdAnimation::setState(BirdVisualState state) {
    state_ = state;
    const int period = static_cast<int>(birdAnimationPeriod(state).count());
    if (period == animation_->duration()) return;
    // Same phase, new pace.
    const double phase = animation_->currentLoopTime() / static_cast<double>(animation_->duration());
    animation_->setDuration(period);
    if (animation_->state() != QAbstractAnimation::Stopped)
        animation_->setCurrentTime(animation_->currentLoop() * period + static_cast<int>(phase * period));
}

bool BirdAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        followVisibility(animation_, view_);
    return QObject::eventFilter(watched, event);
}

TwinkleAnimation::TwinkleAnimation(QWidget* view, std::chrono::milliseconds period, std::chrono::milliseconds delay,
                                   std::shared_ptr<Scheduler> scheduler)
    : QObject(view), view_(view), scheduler_(std::move(scheduler)), animation_(new QVariantAnimation(this)) {
    // Forward then back: one loop is two periods.
    animation_->setKeyValueAt(0.0, 0.0);
    animation_->setKeyValueAt(0.5, 1.0);
    animation_->setKeyValueAt(1.0, 0.0);
    animation_->setDuration(static_cast<int>(2 * period.count()));
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { emit valueChanged(value.toDouble()); });
    view_->installEventFilter(this);
    startTimer_ = scheduler_->schedule(delay, alive_.guard([this] {
        startTimer_ = 0;
        begin();
    }));
}

TwinkleAnimation::~TwinkleAnimation() {
    if (startTimer_ != 0) scheduler_->cancel(startTimer_);
}

double TwinkleAnimation::value() const {
    return animation_->state() == QAbstractAnimation::Stopped ? 0.0 : animation_->currentValue().toDouble();
}

void TwinkleAnimation::begin() {
    started_ = true;
    followVisibility(animation_, view_);
}

bool TwinkleAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (started_ && watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        followVisibility(animation_, view_);
    return QObject::eventFilter(watched, event);
}

}  // namespace zelvo
