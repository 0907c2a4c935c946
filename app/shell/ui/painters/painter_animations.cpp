#include "app/shell/ui/painters/painter_animations.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

#include "engine/async/qt_scheduler.h"

namespace zelvo {

namespace {

// Starts or resumes `animation` while `view` is on screen, pauses it while hidden.
void followVisibility(QAbstractAnimation* animation, const QWidget* view) {
    if (isOnScreen(view)) {
        if (animation->state() == QAbstractAnimation::Paused)
            animation->resume();
        else if (animation->state() == QAbstractAnimation::Stopped)
            animation->start();
    } else if (animation->state() == QAbstractAnimation::Running) {
        animation->pause();
    }
}

}  // namespace

bool isOnScreen(const QWidget* view) { return view->isVisible() && !view->window()->isMinimized(); }

FrameClock::FrameClock(QWidget* view, std::shared_ptr<Scheduler> scheduler)
    : QObject(view), view_(view), scheduler_(scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>()) {
    view_->installEventFilter(this);
}

FrameClock::~FrameClock() {
    if (timer_) scheduler_->cancel(*timer_);
}

void FrameClock::setWanted(bool wanted) {
    wanted_ = wanted;
    follow();
}

void FrameClock::follow() {
    const bool run = wanted_ && isOnScreen(view_);
    if (run == timer_.has_value()) return;
    if (!run) {
        scheduler_->cancel(*timer_);
        timer_.reset();
        return;
    }
    timer_ = scheduler_->schedulePeriodic(kFrame, alive_.guard([this] { emit ticked(kFrame); }));
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    // A minimised window sends its widgets hide and show events without hiding them.
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) follow();
    return QObject::eventFilter(watched, event);
}

void LoopPhase::advance(std::chrono::milliseconds elapsed, std::chrono::milliseconds period) {
    if (period.count() <= 0) return;
    value_ = std::fmod(value_ + static_cast<double>(elapsed.count()) / static_cast<double>(period.count()), 1.0);
}

BirdAnimation::BirdAnimation(QWidget* view, BirdVisualState state, std::shared_ptr<Scheduler> scheduler)
    : QObject(view), state_(state), clock_(new FrameClock(view, std::move(scheduler))) {
    clock_->setParent(this);
    connect(clock_, &FrameClock::ticked, this, [this](std::chrono::milliseconds elapsed) {
        phase_.advance(elapsed, period());
        emit phaseChanged(phase_.value());
    });
    clock_->setWanted(true);
}

void BirdAnimation::setState(BirdVisualState state) {
    // The phase is a share of the cycle: it carries on at the new pace.
    state_ = state;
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
