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
// The icon as a toolkit icon of `size` logical pixels.
QIcon homeIcon(HomeIcon icon, const QColor& colour, int size);

}  // namespace zelvo
