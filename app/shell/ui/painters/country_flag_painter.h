// The flag of a location, drawn from its two-letter country code: the flags the app knows are
// drawn as flags, any other code as its letters on a plain field.
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <utility>

class QPainter;

namespace zelvo {

class CountryFlagPainter {
public:
    explicit CountryFlagPainter(QString code) : code_(std::move(code)) {}

    const QString& code() const { return code_; }

    // Paints into the box (0, 0, size): rounded corners, a thin dark outline, scaled to the box.
    void paint(QPainter& painter, const QSizeF& size) const;
    // Whether a view showing `old` must repaint when it is given this painter instead.
    bool shouldRepaint(const CountryFlagPainter& old) const { return code_ != old.code_; }

    // The code as it is matched: trimmed and upper-cased.
    static QString normalise(const QString& code);
    // What a flag the app does not draw shows: the first two characters of the normalised code (the
    // whole code if shorter), "--" for an empty code.
    static QString lettersOf(const QString& code);

    // Flag colours.
    struct Colours {
        static inline const QColor kGermanyBlack{0x11, 0x11, 0x11};
        static inline const QColor kGermanyRed{0xDD, 0x00, 0x00};
        static inline const QColor kGermanyGold{0xFF, 0xCE, 0x00};
        static inline const QColor kRussiaWhite{0xFF, 0xFF, 0xFF};
        static inline const QColor kRussiaBlue{0x00, 0x39, 0xA6};
        static inline const QColor kRussiaRed{0xD5, 0x2B, 0x1E};
        static inline const QColor kIranGreen{0x23, 0x9F, 0x40};
        static inline const QColor kIranWhite{0xFF, 0xFF, 0xFF};
        static inline const QColor kIranRed{0xDA, 0x00, 0x00};
        static inline const QColor kFranceBlue{0x00, 0x55, 0xA4};
        static inline const QColor kFranceWhite{0xFF, 0xFF, 0xFF};
        static inline const QColor kFranceRed{0xEF, 0x41, 0x35};
        static inline const QColor kUnionField{0x01, 0x21, 0x69};
        static inline const QColor kUnionWhite{0xFF, 0xFF, 0xFF};
        static inline const QColor kUnionRed{0xC8, 0x10, 0x2E};
        static inline const QColor kChinaField{0xDE, 0x29, 0x10};
        static inline const QColor kChinaStars{0xFF, 0xDE, 0x00};
        static inline const QColor kLettersField{0xE5, 0xE7, 0xEB};
        static inline const QColor kLetters{0x37, 0x41, 0x51};
    };

    // Proportions, relative to the box height h (the star radius to the shorter side).
    static constexpr double kCornerRadius = 0.18;        // x h
    static constexpr double kUnionWhiteDiagonal = 0.24;  // x h
    static constexpr double kUnionRedDiagonal = 0.10;    // x h
    static constexpr double kUnionWhiteBar = 0.32;       // x h
    static constexpr double kUnionRedBar = 0.18;         // x h
    static constexpr double kChinaStarRadius = 0.18;     // x min(w, h)
    static constexpr double kStarInnerRatio = 0.42;      // inner radius / outer radius
    static constexpr double kLetterSize = 0.46;          // x h
    static constexpr double kOutlineOpacity = 0.20;

private:
    QString code_;
};

}  // namespace zelvo
