// The mascot in a square of `size`: painted in its state with the phase of its own paced clock (on
// `scheduler`, else on the Qt event loop), which runs while the view is on screen. It bobs up and down
// (not the small one) and breathes while idle. Each step of its loop is drawn once and kept while the
// view is shown.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <vector>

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

// How many pictures one loop of the mascot in `state` takes at its pace: its period over its clock's
// interval.
int birdLoopSteps(BirdVisualState state);

// The mascot at rest kept as one picture per step of its loop, each drawn the first time its step comes:
// a frame of a looping mascot is then one copy of a picture. A picture is a square of `side` logical
// pixels with the mascot moving in a box of `box` at its centre, the whole scaled by `scale`, and keeps
// only the part of the square the mascot covers. Less than steps × (side × ratio)² × 4 bytes are held.
class BirdFrames {
public:
    struct Frame {
        QImage picture;
        QPoint offset;  // where the picture lies in its square, in device pixels
    };
    // The step of the loop nearest `phase`, its picture drawn now if it was not yet. Pictures of another
    // mascot, size, scale or pixel ratio than the last call's go first.
    const Frame& at(BirdVisualState state, double phase, int side, int box, double scale, qreal ratio);
    // Draws `frame` with its square's top left at `squareTopLeft`.
    static void draw(QPainter& painter, const QPointF& squareTopLeft, const Frame& frame);
    // Every picture goes (nobody sees the mascot); the next frames draw them again.
    void clear();

    int drawn() const { return drawn_; }  // pictures drawn so far
    int held() const;
    qsizetype bytes() const;

private:
    std::vector<Frame> frames_;
    BirdVisualState state_ = BirdVisualState::idle;
    int side_ = 0;
    int box_ = 0;
    double scale_ = 0;
    qreal ratio_ = 0;
    int drawn_ = 0;
};

class BirdView : public QWidget {
    Q_OBJECT
public:
    BirdView(BirdVisualState state, int size, QWidget* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);

    BirdVisualState state() const;
    void setState(BirdVisualState state);
    const BirdAnimation& animation() const { return *animation_; }
    const BirdFrames& frames() const { return frames_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BirdAnimation* animation_;
    BirdFrames frames_;
};

// Paints the mascot in `box` at `phase`, moved and scaled as birdMotionOf says.
void paintMovingBird(QPainter& painter, BirdVisualState state, double phase, const QRectF& box);

}  // namespace zelvo
