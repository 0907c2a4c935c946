// The status colours of the connection views (good, warning, the two traffic directions), generated
// like the theme's own roles: one tone of a palette of fixed hue and chroma, so no view writes a
// colour of its own.
#pragma once

#include <QColor>

namespace zelvo::connection_colours {

QColor good();      // green: a selected location, a short ping
QColor warning();   // amber: the unstable-connection warning, a long ping
QColor onWarning(); // text and icons on the warning colour
QColor download();  // blue
QColor upload();    // purple

}  // namespace zelvo::connection_colours
