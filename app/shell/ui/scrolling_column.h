// The body of a full-screen page: a vertical scroll area holding one column of at most `maxWidth`,
// centred, with `margin` at the sides and the bottom. Returns the column's layout.
#pragma once

class QVBoxLayout;
class QWidget;

namespace zelvo {

QVBoxLayout* addScrollingColumn(QWidget* page, QVBoxLayout* pageLayout, int maxWidth, int margin, int spacing);

}  // namespace zelvo
