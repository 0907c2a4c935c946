// Right-to-left layout for Arabic: the whole view tree mirrors.
#pragma once

class QWidget;

namespace zelvo {

// Sets the application's layout direction (for every window, dialog and sheet opened later) and the
// direction of `root` with everything under it that did not choose its own. `root` may be null.
void applyLayoutDirection(QWidget* root, bool rightToLeft);

}  // namespace zelvo
