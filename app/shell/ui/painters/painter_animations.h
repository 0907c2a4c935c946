// The clocks of the animated pictures: the mascot's phase and a background star's twinkle. Each is
// owned by the view it animates (a child of it, so it goes when the view goes) and runs only while
// that view is shown.
//
// FrameClock is the paced clock of a looping picture: about 30 ticks a second, which a slow sway or
// pulse needs, on a Scheduler (so a test or the gallery can hold it still), and only while it is wanted
// and its view is on screen.
//
//   auto* bird = new PainterView<BirdPainter>(BirdPainter(BirdVisualState::idle, 0), parent);
//   auto* animation = new BirdAnimation(bird, BirdVisualState::idle);
//   QObject::connect(animation, &BirdAnimation::phaseChanged, bird, [bird, animation](double phase) {
//       bird->setPainter(BirdPainter(animation->state(), phase));
//   });
#pragma once

#include <QObject>
#include <QVariantAnimation>
#include <chrono>
#include <memory>
#include <optional>

#include "app/shell/ui/painters/bird_painter.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

// Whether `view` can be seen: shown, and its window not minimised.
bool isOnScreen(const QWidget* view);

// Ticks every kFrame while wanted and its view is on screen; each tick says how much time it stands
// for. A child of the view.
class FrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrame{33};

    // No scheduler: one of its own on the Qt event loop.
    FrameClock(QWidget* view, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~FrameClock() override;

    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }
    bool running() const { return timer_.has_value(); }

signals:
    void ticked(std::chrono::milliseconds elapsed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* view_;
    std::shared_ptr<Scheduler> scheduler_;
    bool wanted_ = false;
    std::optional<TimerId> timer_;
    AliveGuard alive_;  // last: dies first
};

// A phase that runs from 0 to 1 and over again, moved on by the time a clock says passed.
class LoopPhase {
public:
    double value() const { return value_; }
    void reset() { value_ = 0; }
    void advance(std::chrono::milliseconds elapsed, std::chrono::milliseconds period);

private:
    double value_ = 0;
};

// The mascot's phase: runs from 0 to 1 and over again, one cycle per birdAnimationPeriod(state),
// from the moment its view is shown, paced by a FrameClock on `scheduler`.
class BirdAnimation : public QObject {
    Q_OBJECT
public:
    BirdAnimation(QWidget* view, BirdVisualState state, std::shared_ptr<Scheduler> scheduler = nullptr);

    BirdVisualState state() const { return state_; }
    // A new state changes the period; the phase carries on from where it is.
    void setState(BirdVisualState state);
    std::chrono::milliseconds period() const { return birdAnimationPeriod(state_); }
    double phase() const { return phase_.value(); }
    bool running() const { return clock_->running(); }

signals:
    void phaseChanged(double phase);

private:
    BirdVisualState state_;
    FrameClock* clock_;
    LoopPhase phase_;
};

// A star's twinkle: `delay` after the view is made, if the view is shown then (or once it is shown
// later), the value runs from 0 to 1 and back again, `period` each way, for as long as the view is
// shown.
class TwinkleAnimation : public QObject {
    Q_OBJECT
public:
    TwinkleAnimation(QWidget* view, std::chrono::milliseconds period, std::chrono::milliseconds delay,
                     std::shared_ptr<Scheduler> scheduler);
    // Cancels the start that is still pending.
    ~TwinkleAnimation() override;

    double value() const;
    bool running() const { return animation_->state() == QAbstractAnimation::Running; }
    // Whether the delay has passed.
    bool started() const { return started_; }

signals:
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin();

    QWidget* view_;
    std::shared_ptr<Scheduler> scheduler_;
    TimerId startTimer_ = 0;
    bool started_ = false;
    QVariantAnimation* animation_;
    AliveGuard alive_;  // last: dies first
};

}  // namespace zelvo
