// The red bird mascot, in the pose of its state; `phase` (0..1) runs through one cycle of its
// animation (the tail, the head and, while the tunnel comes up or is up, the wing, the ring of dots
// and the speed lines move with it).
#pragma once

#include <QColor>
#include <QSizeF>
#include <chrono>

class QPainter;

namespace zelvo {

enum class BirdVisualState {
    mini,        // small: tail, body, folded wing and head only
    idle,        // on its perch, wing folded
    connecting,  // raised, tail up, flapping fast, a ring of dots around it
    connected,   // on its perch, flapping, in a glow, with speed lines behind it
};

class BirdPainter {
public:
    BirdPainter(BirdVisualState state, double phase) : state_(state), phase_(phase) {}

    BirdVisualState state() const { return state_; }
    double phase() const { return phase_; }

    // Paints into the box (0, 0, size); positions scale with the box's width and height.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const BirdPainter& old) const { return state_ != old.state_ || phase_ != old.phase_; }

    struct Colours {
        static inline const QColor kRed{0xDC, 0x26, 0x26};
        static inline const QColor kLightRed{0xEF, 0x44, 0x44};
        static inline const QColor kDarkRed{0xB9, 0x1C, 0x1C};
        static inline const QColor kDeeperRed{0x99, 0x1B, 0x1B};
        static inline const QColor kNearBlack{0x1A, 0x1A, 0x1A};
        static inline const QColor kDarkGrey{0x2A, 0x2A, 0x2A};
        static inline const QColor kWhite{0xFF, 0xFF, 0xFF};
        static inline const QColor kLegs{0x5C, 0x40, 0x33};
        static inline const QColor kPerch{0x6B, 0x42, 0x26};
    };

private:
    BirdVisualState state_;
    double phase_;
};

// How many times this thread has drawn the connected bird's glow: once per size on the device, then
// reused by every frame.
int birdGlowPictures();

// How long one cycle of the mascot's animation lasts (phase 0 to 1) in `state`.
std::chrono::milliseconds birdAnimationPeriod(BirdVisualState state);

}  // namespace zelvo
