// The small line icons of the support views, drawn in code in one colour: a mail envelope, a paper
// plane (the messenger), a chain link, a clock, two copies, a box with an arrow out of it, a bug, a
// speech bubble, an exclamation in a circle, a send arrow, a back arrow and a circular refresh arrow.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace zelvo {

enum class SupportIcon {
    mail, messenger, link, clock, copy, open, bug, chat, error, send, back, refresh, power, shield, sliders, devices
};

// The icon at `size` device-independent pixels, sharp on the screen's pixel ratio; `mirrored` turns
// it left to right (the arrows of a right-to-left layout).
QPixmap supportIconPixmap(SupportIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 2.0,
                          bool mirrored = false);
QIcon supportIcon(SupportIcon icon, const QColor& colour, int size = 20, bool mirrored = false);

}  // namespace zelvo
