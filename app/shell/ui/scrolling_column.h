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

// Gives back, right after `area` is made, the touch pan gesture the toolkit grabs for every scroll
// area's viewport. The toolkit's gesture manager keeps the gesture state of a viewport destroyed
// while it still grabs the gesture until the program ends, so each page with a scroll area left
// objects behind every time it closed. The pages scroll with the wheel, the trackpad and the bar.
void withoutPanGesture(QAbstractScrollArea* area);

// A scroll area that brings a control into view when the user moves the focus to it (Tab), but stays
// where it is when the focus only leaves a control that was hidden or disabled under it: a control
// that goes busy or is replaced keeps the page where the user is looking. It shows the app's thin
// scroll bar and has no pan gesture (see withoutPanGesture).
class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScrollArea(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

QVBoxLayout* addScrollingColumn(QWidget* page, QVBoxLayout* pageLayout, int maxWidth, int margin, int spacing);

}  // namespace zelvo
