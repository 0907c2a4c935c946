// Small line icons drawn in code in the app's own style (round caps, 2 px strokes at 24 px), so that
// no screen shows the desktop theme's icons:
//   close   an ×                      info     an "i" in a circle
//   check   a tick in a circle        warning  a "!" in a triangle
//   send    a paper plane             refresh  a circular arrow
//   plus    a +                       globe    a globe with a meridian and parallels
#pragma once

#include <QStyle>
#include <QtGlobal>

#include <functional>

class QColor;
class QIcon;
class QPainter;
class QPixmap;
class QString;
class QWidget;

namespace zelvo {

enum class LineIcon { close, info, check, warning, send, refresh, plus, globe, search };

// The icon in `colour`, `size` logical pixels square, sharp on screens of any pixel ratio. The same
// arguments give the same icon (see sharedIcon).
QIcon lineIcon(LineIcon icon, const QColor& colour, int size);
// The same as a pixmap at `devicePixelRatio`.
QPixmap lineIconPixmap(LineIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 2.0);

// The canvas every line icon is drawn on: a transparent pixmap `size` logical pixels square at
// `devicePixelRatio`, on which `drawOnGrid` draws on a 24 × 24 grid with a 2-unit round-capped pen of
// `colour` and no brush; `mirrored` turns the drawing left to right.
QPixmap paintLineIconPixmap(const std::function<void(QPainter&)>& drawOnGrid, const QColor& colour, int size,
                            qreal devicePixelRatio, bool mirrored = false);

// The icon `make` gives for `key`: made the first time, the same icon every time after that. The
// toolkit keeps the scaled copies it paints of an icon in its pixmap cache under the icon's identity,
// so an icon made afresh for every page that opens leaves a new set of copies behind each time; a
// shared icon's copies are found again. `key` names the look completely (kind, colour, size...).
// Main thread only; the icons are let go when the application object goes.
QIcon sharedIcon(const QString& key, const std::function<QIcon()>& make);
// The style's standard icon `which` as `widget` shows it, shared like the line icons (the style makes
// a new icon at every call). The program keeps one style for its whole run.
QIcon sharedStandardIcon(const QWidget* widget, QStyle::StandardPixmap which);

}  // namespace zelvo
