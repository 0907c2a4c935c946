// A push button whose icon and label sit together in the middle, the icon on the reading side's
// start; the label stays on one line, cut with an ellipsis when it does not fit. The style's own label
// placement aligns the text away from the icon in right-to-left layouts, which leaves the icon in the
// middle and the text at the far edge.
#pragma once

#include <QPushButton>

namespace zelvo {

class IconLabelButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelvo
