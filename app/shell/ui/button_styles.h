// The app's two kinds of action buttons and its drop-down menu, as style sheets over the colour scheme.
#pragma once

#include <QString>

namespace zelvo {

// Height of the buttons that end a sheet or a form.
inline constexpr int kActionButtonHeight = 48;

// Filled with the primary colour: the one action a sheet or form leads to.
QString primaryButtonStyle();
// Outlined on a clear ground: the action beside it (cancel, reset).
QString secondaryButtonStyle();
// A drop-down menu on the app's dark surface: rounded highlight, the chosen entry marked.
QString menuStyle();

}  // namespace zelvo
