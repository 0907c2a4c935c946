// The short splash between a sign-in (or a restored session) and the app shell: the mascot flies up
// and away over a gradient while "Preparing protected connection..." shows below it.
//
// The animation runs 1.8 s on the scheduler; a fallback timer of 2.4 s ends the hand-off too, so it
// ends even when the animation is stopped before its end. Whichever comes first calls finish(), which
// acts exactly once and emits finished(). Hidden (a progress page over it), the animation stops for
// good and the fallback ends the hand-off.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QPointF>

#include "app/shell/ui/screen_view.h"
#include "engine/async/scheduler.h"

class QLabel;

namespace zelvo {

// The standard ease-in-out curve: the cubic Bézier through (0, 0), (0.42, 0), (0.58, 1), (1, 1).
double easeInOut(double t);

// Where the emblem is at controller value `t` (0..1).
struct HandoffEmblemFrame {
    double opacity;  // fades in over the first tenth, out over the last 8 %
    QPointF offset;  // logical pixels from the centre: right and up as the bird flies off
    double scale;
};
HandoffEmblemFrame handoffEmblemFrame(double t);

class PostAuthHandoffScreen : public ScreenView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{1800};
    static constexpr std::chrono::milliseconds kFallback{2400};
    static constexpr std::chrono::milliseconds kFrame{16};

    explicit PostAuthHandoffScreen(std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);
    ~PostAuthHandoffScreen() override;

    // The controller value now (0..1).
    double progress() const { return progress_; }
    bool done() const { return done_; }
    // Stops the animation where it is without finishing; the fallback timer still ends the hand-off.
    void cancelAnimation();
    // Ends the hand-off: once, the first time it is called.
    void finish();

signals:
    void finished();

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void run();
    void tick();
    void placeText();

    std::shared_ptr<Scheduler> scheduler_;
    std::optional<TimerId> frameTimer_;
    std::optional<TimerId> endTimer_;
    std::optional<TimerId> fallbackTimer_;
    std::chrono::milliseconds elapsed_{0};
    double progress_ = 0;
    bool done_ = false;
    QLabel* text_;
};

}  // namespace zelvo
