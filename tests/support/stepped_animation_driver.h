// Qt's animations (QVariantAnimation, QPropertyAnimation) on a clock the test moves: while installed,
// an animation advances only by step(), however slow the machine is.
//
//   SteppedAnimationDriver clock;          // installed until it goes
//   widget->startSomething();
//   clock.step(std::chrono::milliseconds(100));
#pragma once

#include <chrono>

#include <QAbstractAnimation>
#include <QCoreApplication>

namespace zelvo::testing {

class SteppedAnimationDriver : public QAnimationDriver {
public:
    SteppedAnimationDriver() { install(); }
    ~SteppedAnimationDriver() override { uninstall(); }

    qint64 elapsed() const override { return now_; }

    // Lets animations started since the last step begin at the present time (they join the timer on
    // the next turn of the event loop and on its next tick), then moves their clock on by `span`.
    void step(std::chrono::milliseconds span) {
        QCoreApplication::processEvents();
        advance();
        QCoreApplication::processEvents();
        now_ += span.count();
        advance();
        QCoreApplication::processEvents();
    }

protected:
    // The timer reads the time since the driver started, as Qt's own driver gives it.
    void start() override {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0;
};

}  // namespace zelvo::testing
