// A soft band of light that sweeps across a pill-shaped element over and over (the subscription badge
// lays it over its whole area, under its label). It takes no input and affects nothing else.
//
// Each frame, with t running from 0 to 1 every 2 s and W the window's width: a band 35 % as wide as the
// overlay and as high, white from 0 % opacity at its edges to 25 % in its middle, left-aligned and moved
// by W * (2t - 1), clipped to a pill (corner radius 999, anti-aliased). In a narrow badge the band shows
// only for the part of the period in which it overlaps the badge.
//
// The sweep runs only while the overlay is shown. Built with `animate` false (pictures and tests that
// must not change between frames) it is left out: it paints nothing and runs nothing.
#pragma once

#include <QSizeF>
#include <QWidget>
#include <chrono>

class QPainter;
class QVariantAnimation;

namespace zelvo {

// How a sweep looks and runs: the badge's by default. Another element gives its own period, the band's
// opacity in its middle, the corner radius of its clip, and whether the band crosses the element's own
// width (instead of the window's).
struct ShimmerSweepStyle {
    std::chrono::milliseconds period{2000};
    double peakOpacity = 0.25;
    double cornerRadius = 999;
    bool acrossOwnWidth = false;
};

// Paints one frame of the sweep into the box (0, 0, size) for controller value `t` and window width
// `windowWidth`.
void paintShimmerFrame(QPainter& painter, const QSizeF& size, double t, double windowWidth,
                       double peakOpacity = 0.25, double cornerRadius = 999);

class ShimmerSweep : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{2000};

    explicit ShimmerSweep(QWidget* parent = nullptr, bool animate = true, ShimmerSweepStyle style = {});
    const ShimmerSweepStyle& style() const { return style_; }

    double value() const { return value_; }
    bool running() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ShimmerSweepStyle style_;
    QVariantAnimation* animation_ = nullptr;
    double value_ = 0;
};

}  // namespace zelvo
