// The round connect button: a 160 circle in the colour of the connection phase with the mascot in its
// centre. While connecting, connected or disconnecting a pulse runs: the button glows and rings widen
// behind it. The mascot and the pulse move on one paced clock that runs only while the button is on
// screen, at the mascot's pace (birdFrameInterval: 20 pictures a second while connected, 30 while
// connecting); a button at rest adds no clock for its pulse. The glow and the disk are pictures drawn
// once per colour and composed on every frame, and a frame repaints only the box the rings and the
// mascot move in. The rings are drawn by the button itself into a copy of the glow picture: a few
// thousand pixels a frame, each ring's cover worked out for an eighth of its circle, where the
// painter's strokes of four large circles would each be spread over the toolkit's thread pool; the
// next frame takes back only the band they lay in. The mascot at rest (no change of mascot or size
// running) is a picture per step of its loop, drawn the first time the step comes and reused on later
// loops: a frame is then one copy of a picture.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <memory>

#include "app/connection/home/ui/bird_view.h"
#include "app/connection/home/ui/home_presentation.h"
#include "app/shell/ui/painters/bird_painter.h"
#include "app/shell/ui/painters/painter_animations.h"
#include "engine/async/scheduler.h"

class QVariantAnimation;

namespace zelvo {

// What the button looks like in a phase.
struct ConnectButtonLook {
    QColor fill;
    QColor ring;
    BirdVisualState mascot;
    bool pulses;
    std::chrono::milliseconds pulsePeriod;
    int ringCount;
};
ConnectButtonLook connectButtonLookOf(VisiblePhase phase);

// Ring `index` of `count` at pulse value t: its scale and opacity, and the outline's width.
struct PulseRing {
    double scale;
    double opacity;
    double width;
};
PulseRing pulseRingAt(VisiblePhase phase, int index, int count, double t);

class ConnectButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 160;
    static constexpr int kRingDiameter = 150;
    static constexpr int kMascotSize = 80;
    // Room for the widest ring and the glow around the button.
    static constexpr int kArea = 248;

    // No scheduler: the clock runs on one of its own on the Qt event loop.
    explicit ConnectButton(QWidget* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);

    // The phase to show and whether presses count (they do not while a sequence runs).
    void setPhase(VisiblePhase phase, bool enabled);
    VisiblePhase phase() const { return phase_; }
    const ConnectButtonLook& look() const { return look_; }
    // Whether the pulse should run in this phase, and whether its clock runs now (it also needs the
    // button to be shown).
    bool pulseActive() const { return look_.pulses; }
    bool pulseRunning() const { return look_.pulses && frames_->running(); }
    std::chrono::milliseconds pulsePeriod() const { return look_.pulsePeriod; }
    bool birdRunning() const { return frames_->running(); }
    std::chrono::milliseconds frameInterval() const;
    // How many times the glow and the disk pictures were drawn: once per colour and pixel ratio (and
    // the disk's size), then reused.
    int glowPictures() const { return glowPictures_; }
    int diskPictures() const { return diskPictures_; }
    // How many times the rings were drawn over the glow: once per frame of the pulse, however often
    // the button is repainted.
    int pulsePictures() const { return pulsePictures_; }
    // The mascot's pictures: the loop of the mascot shown has mascotSteps() steps (its period over its
    // clock's interval), each drawn once in a square of kMascotFrame logical pixels and kept as the part
    // of it the mascot covers. They go when the mascot, its size or the pixel ratio changes, and when the
    // button is hidden; so less than mascotSteps() × (kMascotFrame × ratio)² × 4 bytes are held (1.7 MB
    // connected at ratio 1 for whole squares).
    static constexpr int kMascotFrame = 102;
    int mascotSteps() const;
    int mascotPictures() const { return mascotFrames_.drawn(); }  // drawn so far
    int mascotFramesHeld() const { return mascotFrames_.held(); }
    qsizetype mascotFrameBytes() const { return mascotFrames_.bytes(); }
    // What a frame of the clock repaints: the mascot's box and, while pulsing, the widest ring's.
    QRect movingArea() const;
    QRect mascotArea() const;
    // The disconnect overlay's opacity target (1 while disconnecting).
    bool overlayShown() const { return phase_ == VisiblePhase::disconnecting; }

    QSize sizeHint() const override { return {kArea, kArea}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void hideEvent(QHideEvent* event) override;

private:
    void followPulse();
    void onFrame(std::chrono::milliseconds elapsed);

    bool placed_ = false;
    VisiblePhase phase_ = VisiblePhase::disconnected;
    ConnectButtonLook look_;
    // Colour change: from these to look_'s colours.
    QColor fromFill_;
    QColor fromRing_;
    QVariantAnimation* colourChange_;
    QVariantAnimation* shrink_;
    // Mascot change: the old one fades out while the new one grows in.
    BirdVisualState previousMascot_ = BirdVisualState::idle;
    QVariantAnimation* mascotChange_;
    QVariantAnimation* overlay_;
    // The loops: one clock for the mascot's sway and the pulse.
    FrameClock* frames_;
    LoopPhase birdPhase_;
    LoopPhase pulsePhase_;
    bool pulseStarted_ = false;  // since the pulse last began; its rings are drawn
    // The glow, the largest fill, drawn once per colour, and the rings of the pulse drawn over a copy
    // of it on every frame.
    const QImage& glowPicture(const QColor& base);
    const QImage& pulsePicture(const QColor& base, double value);
    QImage glow_;
    QColor glowColour_;
    int glowPictures_ = 0;
    QImage pulse_;
    qint64 pulseGlow_ = 0;  // the glow, pulse value and phase pulse_ shows
    double pulseValue_ = -1;
    VisiblePhase pulseOf_ = VisiblePhase::disconnected;
    int pulsePictures_ = 0;
    // The band of pulse_ its rings lie in (distances from the centre, device pixels), taken back to the
    // glow before the next frame's rings are drawn.
    double ringsInner_ = 0;
    double ringsOuter_ = 0;
    // The disk with its border at rest (not changing colour or size), likewise.
    const QPixmap& diskPicture(const QColor& fill, const QColor& ring, double scale);
    QPixmap disk_;
    QColor diskFill_;
    QColor diskRing_;
    double diskScale_ = 0;
    int diskPictures_ = 0;
    // The mascot at rest, a picture per step of its loop.
    BirdFrames mascotFrames_;
};

}  // namespace zelvo
