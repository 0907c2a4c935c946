// The small line icons of the home screen, drawn in code in one colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zelvo {

enum class HomeIcon {
    none,
    shieldCheck,  // protected
    shield,       // not connected
    spinner,      // a connect or disconnect under way
    traffic,      // a traffic balance: an arrow down and an arrow up
    gear,         // settings
    person,       // profile
    power,        // the disconnect overlay
};

void paintHomeIcon(QPainter& painter, HomeIcon icon, const QRectF& box, const QColor& colour);
// How opaque the icon of a disabled button is drawn.
inline constexpr double kDisabledIconOpacity = 0.38;
// The icon as a toolkit icon of `size` logical pixels, faded in the disabled mode.
QIcon homeIcon(HomeIcon icon, const QColor& colour, int size);

}  // namespace zelvo
