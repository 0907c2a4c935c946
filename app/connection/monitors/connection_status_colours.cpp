#include "app/connection/monitors/connection_status_colours.h"

#include "app/shell/theme/color_scheme.h"

namespace zelvo::connection_colours {

// Hues in CIE L*C*h degrees; tone 75 reads well on the dark surfaces.
QColor good() { return TonalPalette(140, 60).tone(75); }
QColor warning() { return TonalPalette(75, 70).tone(78); }
QColor onWarning() { return TonalPalette(75, 30).tone(15); }
QColor download() { return TonalPalette(260, 50).tone(72); }
QColor upload() { return TonalPalette(310, 50).tone(70); }

}  // namespace zelvo::connection_colours
