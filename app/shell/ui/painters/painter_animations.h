// The clocks of the animated pictures: the mascot's phase and a background star's twinkle. Each is
// owned by the view it animates (a child of it, so it goes when the view goes) and runs only while
// that view is shown.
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

#include "app/shell/ui/painters/bird_painter.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

// The mascot's phase: runs from 0 to 1 and over again, one cycle per birdAnimationPeriod(state),
// from the moment its view is shown.
class BirdAnimation : public QObject {
    Q_OBJECT
public:
    BirdAnimation(QWidget* view, BirdVisualState state);

    BirdVisualState state() const { return state_; }
    // A new state changes the period; the phase carries on from where it is.
    void setState(BirdVisualState state);
    std::chrono::milliseconds period() const { return std::chrono::milliseconds(animation_->duration()); }
    double phase() const;
    bool running() const { return animation_->state() == QAbstractAnimation::Running; }

signals:
    void phaseChanged(double phase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* view_;
    BirdVisualState state_;
    QVariantAnimation* animation_;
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
