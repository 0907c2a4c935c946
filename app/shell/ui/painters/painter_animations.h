// The clocks of the animated pictures: a paced frame clock and the mascot's phase on it. Each is
// owned by the view it animates (a child of it, so it goes when the view goes) and runs only while
// that view is shown.
//
// FrameClock is the paced clock of a looping picture: as many ticks a second as its motion needs (a
// slow sway or twinkle far fewer than the screen's rate), on a Scheduler (so a test or the gallery can
// hold it still), and only while it is wanted and its view is on screen. The clocks running on one
// scheduler beat together: one timer at the shortest pace among them, each clock ticking on every n-th
// beat (its own pace over the beat, rounded), so the moving pictures of a screen are repainted in one
// pass a beat instead of one pass (and one wake-up) per clock.
//
//   auto* bird = new PainterView<BirdPainter>(BirdPainter(BirdVisualState::idle, 0), parent);
//   auto* animation = new BirdAnimation(bird, BirdVisualState::idle);
//   QObject::connect(animation, &BirdAnimation::phaseChanged, bird, [bird, animation](double phase) {
//       bird->setPainter(BirdPainter(animation->state(), phase));
//   });
#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "app/shell/ui/painters/bird_painter.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class FramePacer;

// Whether `view` can be seen: shown, and its window not minimised.
bool isOnScreen(const QWidget* view);

// Ticks about every interval() while wanted and its view is on screen; each tick says how much time it
// stands for (a whole number of beats of its scheduler's clocks: interval() when its pace sets the beat
// or is a multiple of it). A child of the view. No scheduler: the clocks without one share one on the
// Qt event loop.
class FrameClock : public QObject {
    Q_OBJECT
public:
    // About 30 pictures a second: for fast motion.
    static constexpr std::chrono::milliseconds kFrame{33};

    // No scheduler: one of its own on the Qt event loop.
    FrameClock(QWidget* view, std::shared_ptr<Scheduler> scheduler = nullptr,
               std::chrono::milliseconds interval = kFrame);
    ~FrameClock() override;

    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }
    bool running() const { return pacer_ != nullptr; }
    // A new pace takes effect from the next tick.
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return interval_; }

signals:
    void ticked(std::chrono::milliseconds elapsed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FramePacer;
    void follow();
    void stop();

    QWidget* view_;
    std::shared_ptr<Scheduler> scheduler_;
    std::chrono::milliseconds interval_;
    bool wanted_ = false;
    std::shared_ptr<FramePacer> pacer_;  // while running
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

// How often the mascot in `state` needs a new picture: its slow idle sway far less often than its
// quick moves while connecting.
std::chrono::milliseconds birdFrameInterval(BirdVisualState state);

// The mascot's phase: runs from 0 to 1 and over again, one cycle per birdAnimationPeriod(state),
// from the moment its view is shown, paced by a FrameClock on `scheduler` at birdFrameInterval(state).
class BirdAnimation : public QObject {
    Q_OBJECT
public:
    BirdAnimation(QWidget* view, BirdVisualState state, std::shared_ptr<Scheduler> scheduler = nullptr);

    BirdVisualState state() const { return state_; }
    // A new state changes the period and the pace; the phase carries on from where it is.
    void setState(BirdVisualState state);
    std::chrono::milliseconds period() const { return birdAnimationPeriod(state_); }
    double phase() const { return phase_.value(); }
    bool running() const { return clock_->running(); }
    std::chrono::milliseconds frameInterval() const { return clock_->interval(); }

signals:
    void phaseChanged(double phase);

private:
    BirdVisualState state_;
    FrameClock* clock_;
    LoopPhase phase_;
};

}  // namespace zelvo
