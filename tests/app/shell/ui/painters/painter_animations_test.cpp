// The mascot's phase and a star's twinkle: their pace, their start, and that they run only while
// their view is shown and go with it.
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/shell/ui/painters/painter_animations.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using State = BirdVisualState;

TEST(BirdAnimationTest, RunsFromTheMomentItsViewIsShownAndOnlyWhileShown) {
    QWidget view;
    auto* animation = new BirdAnimation(&view, State::idle);
    EXPECT_FALSE(animation->running());
    EXPECT_EQ(animation->phase(), 0.0);

    std::vector<double> phases;
    QObject::connect(animation, &BirdAnimation::phaseChanged, [&](double phase) { phases.push_back(phase); });
    view.show();
    EXPECT_TRUE(animation->running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return phases.size() >= 3; }, 5000));
    for (double phase : phases) {
        EXPECT_GE(phase, 0.0);
        EXPECT_LT(phase, 1.0);
    }

    view.hide();
    EXPECT_FALSE(animation->running());
    view.show();
    EXPECT_TRUE(animation->running());

    // It goes with its view.
    auto* parent = new QWidget;
    QPointer<BirdAnimation> owned = new BirdAnimation(parent, State::connected);
    delete parent;
    EXPECT_TRUE(owned.isNull());
}

TEST(BirdAnimationTest, ThePeriodFollowsTheStateAndThePhaseCarriesOn) {
    QWidget view;
    view.show();
    BirdAnimation animation(&view, State::idle);
    EXPECT_EQ(animation.period(), 4000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation.phase() > 0.02; }, 5000));
    const double before = animation.phase();
    animation.setState(State::connecting);
    EXPECT_EQ(animation.period(), 800ms);
    EXPECT_EQ(animation.state(), State::connecting);
    // Not the same time read against the shorter period (five times the phase).
    EXPECT_NEAR(animation.phase(), before, 0.02);
    animation.setState(State::connected);
    EXPECT_EQ(animation.period(), 2000ms);
    animation.setState(State::mini);
    EXPECT_EQ(animation.period(), 4000ms);
    EXPECT_TRUE(animation.running());
}

TEST(TwinkleAnimationTest, StartsAfterItsDelayOnlyOnAShownView) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget shown;
    shown.show();
    auto* twinkle = new TwinkleAnimation(&shown, 300ms, 1200ms, scheduler);
    scheduler->advance(1199ms);
    EXPECT_FALSE(twinkle->started());
    EXPECT_FALSE(twinkle->running());
    scheduler->advance(1ms);
    EXPECT_TRUE(twinkle->started());
    EXPECT_TRUE(twinkle->running());
    shown.hide();
    EXPECT_FALSE(twinkle->running());

    // Hidden when the delay ends: it waits for the view to be shown.
    QWidget hidden;
    auto* waiting = new TwinkleAnimation(&hidden, 300ms, 500ms, scheduler);
    scheduler->advance(500ms);
    EXPECT_TRUE(waiting->started());
    EXPECT_FALSE(waiting->running());
    hidden.show();
    EXPECT_TRUE(waiting->running());
}

TEST(TwinkleAnimationTest, AViewRemovedBeforeTheDelayCancelsTheStart) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto* view = new QWidget;
    view->show();
    new TwinkleAnimation(view, 300ms, 1000ms, scheduler);
    EXPECT_EQ(scheduler->pendingTimers(), 1u);
    delete view;
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    scheduler->advance(2000ms);  // nothing left to run
}

TEST(TwinkleAnimationTest, GoesUpAndBackDownEachPeriod) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget view;
    view.show();
    auto* twinkle = new TwinkleAnimation(&view, 300ms, 0ms, scheduler);
    std::vector<double> values;
    QObject::connect(twinkle, &TwinkleAnimation::valueChanged, [&](double value) { values.push_back(value); });
    scheduler->advance(0ms);
    // Up to a top, then down step by step (two falls in a row: a run that jumps back to 0 to start
    // over never has them). The first value seen may already be past the start when the first frame
    // comes late.
    const auto upAndDown = [&] {
        for (std::size_t i = 1; i + 2 < values.size(); ++i) {
            const bool rose = std::any_of(values.begin(), values.begin() + i, [&](double v) { return v < values[i]; });
            if (values[i] > 0.6 && rose && values[i] > values[i + 1] && values[i + 1] > values[i + 2]) return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(upAndDown, 5000));
    for (double value : values) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
}

}  // namespace
}  // namespace zelvo
