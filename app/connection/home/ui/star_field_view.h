// The stars behind the connection card: n white dots at fixed places of the box, each twinkling on
// its own clock (starting after its own delay, and only while the view is shown).
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "app/connection/home/ui/frame_pacer.h"
#include "engine/async/scheduler.h"

namespace zelvo {

class TwinkleAnimation;

// Where star `index` sits in a box of `box`, how big it is and how it twinkles. Depends only on the
// index and the box.
struct StarPlacement {
    QRectF dot;  // top-left and diameter, before the twinkle's scaling
    std::chrono::milliseconds period;
    std::chrono::milliseconds delay;
};
StarPlacement starPlacement(int index, const QSizeF& box);

// A star's look at twinkle value t: opacity and scale.
struct StarLook {
    double opacity;
    double scale;
};
StarLook starLookAt(double twinkle);

class StarFieldView : public QWidget {
    Q_OBJECT
public:
    StarFieldView(int count, std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(stars_.size()); }
    // A new number of stars: the stars are made anew, each with its delay from now.
    void setCount(int count);
    const std::vector<TwinkleAnimation*>& stars() const { return stars_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void repaintStars();

    std::shared_ptr<Scheduler> scheduler_;
    std::vector<TwinkleAnimation*> stars_;
    // A twinkle takes seconds: 15 pictures a second of the whole field are enough.
    FramePacer frames_{std::chrono::milliseconds(66)};
};

}  // namespace zelvo
