// The mascot in a square of `size`: painted in its state with the phase of its own paced clock (on
// `scheduler`, else on the Qt event loop), which runs while the view is on screen. It bobs up and down (not the small one) and breathes while idle.
#pragma once

#include <QWidget>
#include <memory>

#include "app/shell/ui/painters/bird_painter.h"
#include "engine/async/scheduler.h"

namespace zelvo {

class BirdAnimation;

// How the mascot is moved at phase t: up by −dy logical pixels, scaled about its centre.
struct BirdMotion {
    double dy = 0;
    double scale = 1;
};
BirdMotion birdMotionOf(BirdVisualState state, double phase);

class BirdView : public QWidget {
    Q_OBJECT
public:
    BirdView(BirdVisualState state, int size, QWidget* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);

    BirdVisualState state() const;
    void setState(BirdVisualState state);
    const BirdAnimation& animation() const { return *animation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BirdAnimation* animation_;
};

// Paints the mascot in `box` at `phase`, moved and scaled as birdMotionOf says.
void paintMovingBird(QPainter& painter, BirdVisualState state, double phase, const QRectF& box);

}  // namespace zelvo
