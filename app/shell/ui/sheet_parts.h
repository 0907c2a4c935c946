// Parts of a bottom sheet's panel: the drag handle at its top, a scroll area that is only as tall as
// its content (so a short list gives a short sheet), and the rounding of the panel's top corners.
#pragma once

#include <QScrollArea>
#include <QSize>
#include <QWidget>

namespace zelvo {

// A rounded bar in the palette's mid colour.
class DragHandle : public QWidget {
public:
    DragHandle(QSize size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A scroll area as tall as its content, up to what its layout allows.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// Cuts the top corners of `panel` round with `radius`, following its size (a mask, so the panel keeps
// its palette and needs no style sheet).
void roundTopCorners(QWidget* panel, int radius);

}  // namespace zelvo
