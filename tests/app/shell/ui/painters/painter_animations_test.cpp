// The mascot's phase: its pace, its start, and that it runs only while its view is shown and goes
// with it. The paced clocks of one screen beat together.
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

// A clock on a view shown in a window, counting its ticks, the time they stand for, and the virtual
// time of each.
struct CountedClock {
    CountedClock(QWidget* window, const std::shared_ptr<VirtualScheduler>& scheduler, std::chrono::milliseconds interval)
        : view(new QWidget(window)), clock(new FrameClock(view, scheduler, interval)) {
        QObject::connect(clock, &FrameClock::ticked, [this, scheduler](std::chrono::milliseconds elapsed) {
            standsFor += elapsed;
            at.push_back(scheduler->clock()->now());
        });
        clock->setWanted(true);
    }
    QWidget* view;
    FrameClock* clock;
    std::chrono::milliseconds standsFor{0};
    std::vector<std::chrono::system_clock::time_point> at;
};

// The clocks of one scheduler share one timer: a slower clock ticks on the beats of the fastest, so a
// screen's pictures move in one pass a beat; whatever the paces, the time the ticks stand for follows
// the time that passed. The beat follows the clocks that run, and a tick that stops another clock
// (here: hides its view) leaves nothing behind.
TEST(FrameClockTest, TheClocksOfOneSchedulerBeatTogether) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget window;
    CountedClock mascot(&window, scheduler, 50ms);
    CountedClock stars(&window, scheduler, 100ms);
    CountedClock slow(&window, scheduler, 66ms);
    window.show();
    EXPECT_EQ(scheduler->pendingTimers(), 1u);

    scheduler->advance(1000ms);
    EXPECT_EQ(mascot.at.size(), 20u);
    EXPECT_EQ(stars.at.size(), 10u);
    EXPECT_EQ(mascot.standsFor, 1000ms);
    EXPECT_EQ(stars.standsFor, 1000ms);
    EXPECT_EQ(slow.standsFor, 1000ms) << "a pace between two beats ticks on the nearest";
    for (const auto& when : stars.at)
        EXPECT_NE(std::find(mascot.at.begin(), mascot.at.end(), when), mascot.at.end()) << "a star frame between two beats";

    // The fastest stops: the others set the beat.
    mascot.view->hide();
    EXPECT_EQ(scheduler->pendingTimers(), 1u);
    stars.standsFor = slow.standsFor = 0ms;
    scheduler->advance(1320ms);
    EXPECT_EQ(stars.standsFor, 1320ms) << "100 ms on a beat of 66 ms: every second beat";
    EXPECT_EQ(slow.standsFor, 1320ms);

    // A tick hides another clock's view: it stops at once, and the last one gone takes the timer along.
    QObject::connect(slow.clock, &FrameClock::ticked, [&] { stars.view->hide(); });
    const std::size_t starFrames = stars.at.size();
    scheduler->advance(66ms * 4);
    EXPECT_FALSE(stars.clock->running());
    EXPECT_LE(stars.at.size(), starFrames + 1);
    slow.view->hide();
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    window.hide();
    mascot.view->show();
    window.show();
    scheduler->advance(50ms);
    EXPECT_EQ(scheduler->pendingTimers(), 1u);
    EXPECT_TRUE(mascot.clock->running());
}

}  // namespace
}  // namespace zelvo
