#include "app/shell/ui/painters/painter_animations.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/async/qt_scheduler.h"

namespace zelvo {

bool isOnScreen(const QWidget* view) { return view->isVisible() && !view->window()->isMinimized(); }

// The beat shared by the clocks running on one scheduler.
class FramePacer : public std::enable_shared_from_this<FramePacer> {
public:
    explicit FramePacer(std::shared_ptr<Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ~FramePacer() {
        if (timer_) scheduler_->cancel(*timer_);
    }

    // The pacer of `scheduler`'s clocks, made when its first clock starts.
    static std::shared_ptr<FramePacer> of(const std::shared_ptr<Scheduler>& scheduler) {
        auto& found = pacers()[scheduler.get()];
        auto pacer = found.lock();
        if (!pacer) {
            pacer = std::make_shared<FramePacer>(scheduler);
            found = pacer;
        }
        return pacer;
    }

    void join(FrameClock* clock) {
        members_.push_back({clock, 1, 0});
        rebeat();
    }

    void leave(FrameClock* clock) {
        std::erase_if(members_, [clock](const Member& m) { return m.clock == clock; });
        if (members_.empty()) {
            if (timer_) scheduler_->cancel(*timer_);
            timer_.reset();
            pacers().erase(scheduler_.get());
            return;
        }
        rebeat();
    }

private:
    struct Member {
        FrameClock* clock;
        int every;  // beats a tick
        int count;  // beats since its last tick
    };

    // Never destroyed: a clock that outlives the statics (a widget torn down at exit) still finds it.
    static std::unordered_map<const Scheduler*, std::weak_ptr<FramePacer>>& pacers() {
        static auto* all = new std::unordered_map<const Scheduler*, std::weak_ptr<FramePacer>>();
        return *all;
    }

    // The beat follows the fastest clock; every clock ticks on the beats nearest its own pace.
    void rebeat() {
        std::chrono::milliseconds beat = members_.front().clock->interval_;
        for (const Member& m : members_) beat = std::min(beat, m.clock->interval_);
        beat = std::max(beat, std::chrono::milliseconds(1));
        for (Member& m : members_) {
            const int every = std::max(1, static_cast<int>(std::lround(static_cast<double>(m.clock->interval_.count()) /
                                                                       static_cast<double>(beat.count()))));
            if (every != m.every || beat != beat_) m.count = 0;
            m.every = every;
        }
        if (timer_ && beat == beat_) return;
        if (timer_) scheduler_->cancel(*timer_);
        beat_ = beat;
        std::weak_ptr<FramePacer> weak = weak_from_this();
        timer_ = scheduler_->schedulePeriodic(beat_, [weak] {
            if (auto pacer = weak.lock()) pacer->onBeat();
        });
    }

    void onBeat() {
        // A tick may stop, start or retime clocks (this one's or another's): each due clock is looked up
        // again before it ticks, and the pacer is kept alive until the beat is over.
        const auto self = shared_from_this();
        std::vector<FrameClock*> due;
        for (Member& m : members_) {
            if (++m.count < m.every) continue;
            m.count = 0;
            due.push_back(m.clock);
        }
        const std::chrono::milliseconds beat = beat_;
        for (FrameClock* clock : due) {
            const auto it = std::find_if(members_.begin(), members_.end(), [clock](const Member& m) { return m.clock == clock; });
            if (it == members_.end()) continue;
            emit clock->ticked(beat * it->every);
        }
    }

    std::shared_ptr<Scheduler> scheduler_;
    std::vector<Member> members_;
    std::chrono::milliseconds beat_{0};
    std::optional<TimerId> timer_;
};

namespace {

// The scheduler of the clocks made without one: one on the Qt event loop while any of them lives.
std::shared_ptr<Scheduler> sharedFrameScheduler() {
    static std::weak_ptr<Scheduler> shared;
    auto scheduler = shared.lock();
    if (!scheduler) {
        scheduler = std::make_shared<QtScheduler>();
        shared = scheduler;
    }
    return scheduler;
}

}  // namespace

FrameClock::FrameClock(QWidget* view, std::shared_ptr<Scheduler> scheduler, std::chrono::milliseconds interval)
    : QObject(view), view_(view), scheduler_(scheduler ? std::move(scheduler) : sharedFrameScheduler()), interval_(interval) {
    view_->installEventFilter(this);
}

FrameClock::~FrameClock() { stop(); }

void FrameClock::setWanted(bool wanted) {
    wanted_ = wanted;
    follow();
}

void FrameClock::setInterval(std::chrono::milliseconds interval) {
    if (interval == interval_) return;
    interval_ = interval;
    if (!pacer_) return;
    stop();
    follow();
}

void FrameClock::follow() {
    const bool run = wanted_ && isOnScreen(view_);
    if (run == running()) return;
    if (!run) {
        stop();
        return;
    }
    pacer_ = FramePacer::of(scheduler_);
    pacer_->join(this);
}

void FrameClock::stop() {
    if (!pacer_) return;
    // Released before leaving: the pacer may be left with no clock and go.
    const auto pacer = std::exchange(pacer_, nullptr);
    pacer->leave(this);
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
