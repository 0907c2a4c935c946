// The stars behind the connection card: n white dots at fixed places of the box, each twinkling with
// its own period after its own delay. One paced clock moves them all, about 10 pictures a second (a
// twinkle takes seconds: from one picture to the next a star's opacity moves by about 2 % at most and
// its size by about a fifth of a pixel), on the beat of the mascot's clock where they share a scheduler, and
// only while the view is shown; each picture repaints only the stars' own boxes.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <chrono>
#include <memory>

#include "engine/async/scheduler.h"

namespace zelvo {

class FrameClock;

// Where star `index` sits in a box of `box`, how big it is and how it twinkles. Depends only on the
// index and the box.
struct StarPlacement {
    QRectF dot;  // top-left and diameter, before the twinkle's scaling
    std::chrono::milliseconds period;
    std::chrono::milliseconds delay;
};
StarPlacement starPlacement(int index, const QSizeF& box);

// A star's twinkle `shown` after its field was first shown: 0 until its delay has passed, then up to 1
// and back down to 0 again, `period` each way.
double starTwinkleAt(std::chrono::milliseconds shown, std::chrono::milliseconds period, std::chrono::milliseconds delay);

// A star's look at twinkle value t: opacity and scale.
struct StarLook {
    double opacity;
    double scale;
};
StarLook starLookAt(double twinkle);

class StarFieldView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrame{100};

    StarFieldView(int count, std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);

    int count() const { return count_; }
    // A new number of stars: the twinkles start over, each after its delay.
    void setCount(int count);
    // The twinkle of star `index` now.
    double twinkle(int index) const;
    // Whether the stars' clock runs (it needs the view on screen).
    bool twinkling() const;
    // How long the stars have twinkled on screen since they were made.
    std::chrono::milliseconds shownFor() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrame(std::chrono::milliseconds elapsed);

    int count_ = 0;
    std::chrono::milliseconds shown_{0};
    FrameClock* frames_;
};

}  // namespace zelvo
