// The body of a full-screen page: a vertical scroll area holding one column of at most `maxWidth`,
// centred, with `margin` at the sides and the bottom, and the app's thin scroll bar (no arrow
// buttons). Returns the column's layout.
#pragma once

#include <QScrollArea>

class QColor;
class QString;
class QVBoxLayout;
class QWidget;

namespace zelvo {

// The app's vertical scroll bar: 6 px, a rounded `handle` on a clear track, no arrow buttons.
QString thinScrollBarStyleSheet(const QColor& handle);

// A scroll area that brings a control into view when the user moves the focus to it (Tab), but stays
// where it is when the focus only leaves a control that was hidden or disabled under it: a control
// that goes busy or is replaced keeps the page where the user is looking. It shows the app's thin
// scroll bar.
class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScrollArea(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

QVBoxLayout* addScrollingColumn(QWidget* page, QVBoxLayout* pageLayout, int maxWidth, int margin, int spacing);

}  // namespace zelvo
