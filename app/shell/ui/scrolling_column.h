// The body of a full-screen page: a vertical scroll area holding one column of at most `maxWidth`,
// centred, with `margin` at the sides and the bottom, and the app's thin scroll bar (no arrow
// buttons). Returns the column's layout.
#pragma once

class QColor;
class QString;
class QVBoxLayout;
class QWidget;

namespace zelvo {

// The app's vertical scroll bar: 6 px, a rounded `handle` on a clear track, no arrow buttons.
QString thinScrollBarStyleSheet(const QColor& handle);

QVBoxLayout* addScrollingColumn(QWidget* page, QVBoxLayout* pageLayout, int maxWidth, int margin, int spacing);

}  // namespace zelvo
