// The four-colour "G" mark of the Google sign-in button.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <array>

class QPainter;

namespace zelvo {

class GoogleLogoPainter {
public:
    explicit GoogleLogoPainter(bool disabled = false) : disabled_(disabled) {}

    bool disabled() const { return disabled_; }

    // Paints the mark into the largest square centred in the box (0, 0, size).
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const GoogleLogoPainter& old) const { return disabled_ != old.disabled_; }

    // The side of the mark's design grid: the outlines below fill an 18 x 18 square.
    static constexpr double kGrid = 18.0;
    // The four parts in drawing order (blue, green, yellow, red), in grid units.
    static const std::array<QPainterPath, 4>& parts();

    struct Colours {
        static inline const QColor kBlue{0x42, 0x85, 0xF4};
        static inline const QColor kGreen{0x34, 0xA8, 0x53};
        static inline const QColor kYellow{0xFB, 0xBC, 0x05};
        static inline const QColor kRed{0xEA, 0x43, 0x35};
        // The whole mark while the button is disabled, at kDisabledOpacity.
        static inline const QColor kDisabled{0x98, 0xA2, 0xB3};
    };
    static constexpr double kDisabledOpacity = 0.55;

private:
    bool disabled_;
};

}  // namespace zelvo
