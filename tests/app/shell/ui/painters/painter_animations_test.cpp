// The mascot's phase: its pace, its start, and that it runs only while its view is shown and goes
// with it.
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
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

// Each mascot state is paced to what its motion needs, and the pace follows a change of state while
// the clock runs: a tick per interval of virtual time, each standing for that interval.
TEST(BirdAnimationTest, ThePaceFollowsTheState) {
    struct Case {
        State state;
        std::chrono::milliseconds interval;
    };
    const Case cases[] = {
        {State::connecting, 33ms}, {State::connected, 50ms}, {State::idle, 66ms}, {State::mini, 100ms}};
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget view;
    view.show();
    auto* animation = new BirdAnimation(&view, State::idle, scheduler);
    int ticks = 0;
    QObject::connect(animation, &BirdAnimation::phaseChanged, [&] { ++ticks; });
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        animation->setState(c.state);
        EXPECT_EQ(birdFrameInterval(c.state), c.interval);
        EXPECT_EQ(animation->frameInterval(), c.interval);
        EXPECT_EQ(scheduler->pendingTimers(), 1u) << "the old pace's timer was left running";
        ticks = 0;
        const double before = animation->phase();
        scheduler->advance(c.interval * 10);
        EXPECT_EQ(ticks, 10);
        const double moved = std::fmod(animation->phase() - before + 1, 1.0);
        EXPECT_NEAR(moved, 10.0 * c.interval.count() / animation->period().count(), 1e-9);
    }
    view.hide();
    animation->setState(State::connected);
    EXPECT_EQ(scheduler->pendingTimers(), 0u) << "a new pace started the clock of a hidden view";
}

}  // namespace
}  // namespace zelvo
