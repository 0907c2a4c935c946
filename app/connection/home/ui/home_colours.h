// The colours that carry the connection state on the home screen (the card's gradients, the button,
// the pills and badges). They mean the same in every theme, so they are fixed here rather than
// generated from the seed like the rest of the scheme.
#pragma once

#include <QColor>
#include <array>

namespace zelvo::homecolours {

inline const QColor kRed{0xEF, 0x44, 0x44};
inline const QColor kAmber{0xF5, 0x9E, 0x0B};
inline const QColor kGreen{0x22, 0xC5, 0x5E};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
// Darkens what lies under a chip on the card's gradient.
inline const QColor kShade{0x00, 0x00, 0x00};
inline const QColor kBlue{0x25, 0x63, 0xEB};
inline const QColor kViolet{0x7C, 0x3A, 0xED};

// The connect button's ring colours.
inline const QColor kRingRed{0xFE, 0xCA, 0xCA};
inline const QColor kRingAmber{0xFF, 0xF3, 0xC4};
inline const QColor kRingGreen{0xBB, 0xF7, 0xD0};

// Latency tiers.
inline const QColor kLatencyUnknown{0x71, 0x71, 0x7A};
inline const QColor kLatencyGood{0x16, 0xA3, 0x4A};
inline const QColor kLatencyFair{0xCA, 0x8A, 0x04};
inline const QColor kLatencySlow{0xEA, 0x58, 0x0C};
inline const QColor kLatencyBad{0xDC, 0x26, 0x26};

// The connection card's background, top left to bottom right.
using Gradient = std::array<QColor, 3>;
inline const Gradient kDisconnectingGradient{QColor(0xEA, 0x58, 0x0C), QColor(0xDC, 0x26, 0x26), QColor(0x7F, 0x1D, 0x1D)};
inline const Gradient kConnectingGradient{QColor(0xD9, 0x77, 0x06), QColor(0xEA, 0x58, 0x0C), QColor(0xB9, 0x1C, 0x1C)};
inline const Gradient kConnectedGradient{QColor(0x05, 0x96, 0x69), QColor(0x16, 0xA3, 0x4A), QColor(0x0F, 0x76, 0x6E)};
inline const Gradient kDisconnectedGradient{QColor(0xDC, 0x26, 0x26), QColor(0xB9, 0x1C, 0x1C), QColor(0x99, 0x1B, 0x1B)};

}  // namespace zelvo::homecolours

namespace zelvo {

// `colour` at `opacity` (0..1) of its own.
inline QColor faded(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

}  // namespace zelvo
