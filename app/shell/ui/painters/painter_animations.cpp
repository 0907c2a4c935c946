#include "app/shell/ui/painters/painter_animations.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

#include "engine/async/qt_scheduler.h"

namespace zelvo {

bool isOnScreen(const QWidget* view) { return view->isVisible() && !view->window()->isMinimized(); }

FrameClock::FrameClock(QWidget* view, std::shared_ptr<Scheduler> scheduler, std::chrono::milliseconds interval)
    : QObject(view),
      view_(view),
      scheduler_(scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>()),
      interval_(interval) {
    view_->installEventFilter(this);
}

FrameClock::~FrameClock() {
    if (timer_) scheduler_->cancel(*timer_);
}

void FrameClock::setWanted(bool wanted) {
    wanted_ = wanted;
    follow();
}

void FrameClock::setInterval(std::chrono::milliseconds interval) {
    if (interval == interval_) return;
    interval_ = interval;
    if (!timer_) return;
    scheduler_->cancel(*timer_);
    timer_.reset();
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
    timer_ = scheduler_->schedulePeriodic(interval_, alive_.guard([this] { emit ticked(interval_); }));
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

std::chrono::milliseconds birdFrameInterval(BirdVisualState state) {
    using namespace std::chrono_literals;
    // The fastest point of each move, a few pixels a second at rest and some sixty while connecting,
    // shifts by about a pixel or less from one picture to the next.
    switch (state) {
        case BirdVisualState::connecting: return FrameClock::kFrame;
        case BirdVisualState::connected: return 50ms;
        case BirdVisualState::idle: return 66ms;
        case BirdVisualState::mini: break;
    }
    return 100ms;
}

BirdAnimation::BirdAnimation(QWidget* view, BirdVisualState state, std::shared_ptr<Scheduler> scheduler)
    : QObject(view), state_(state), clock_(new FrameClock(view, std::move(scheduler), birdFrameInterval(state))) {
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
    clock_->setInterval(birdFrameInterval(state));
}

}  // namespace zelvo
