// The app's theme: the dark colour scheme generated from the brand red, and the sizes the views use.
// Views take colours from the palette the frame sets (or from appColorScheme()) and sizes from here;
// they write no colour or size literals of their own.
#pragma once

#include <QColor>
#include <QPalette>

#include "app/shell/theme/color_scheme.h"

class QWidget;

namespace zelvo {

// The brand red every colour is generated from.
inline const QColor kAppSeedColour{220, 38, 38};

// Telegram's own blue and the text on it: the Telegram sign-in button and its icon tiles.
inline const QColor kTelegramBlue{34, 158, 217};  // #229ED9
inline const QColor kOnTelegramBlue{255, 255, 255};

// Money going out and coming in: amounts, their signs and their tiles.
inline const QColor kDebitRed{239, 68, 68};    // #EF4444
inline const QColor kCreditGreen{34, 197, 94};  // #22C55E

// The scheme of the app (dark, from kAppSeedColour); computed once.
const ColorScheme& appColorScheme();

// The toolkit palette of `scheme`: windows on the surface, text on-surface, selections in primary.
QPalette paletteFor(const ColorScheme& scheme);

// Gives `view` (and everything under it that sets no palette of its own) the app's palette and paints
// its background.
void applyAppTheme(QWidget* view);

// Spacing between and around elements, in device-independent pixels.
namespace spacing {
inline constexpr int kSmall = 8;
inline constexpr int kMedium = 12;
inline constexpr int kLarge = 16;
inline constexpr int kExtraLarge = 24;
}  // namespace spacing

// Text sizes relative to the toolkit's body font.
namespace typescale {
inline constexpr double kDisplay = 2.0;
inline constexpr double kTitle = 1.4;
}  // namespace typescale

}  // namespace zelvo
