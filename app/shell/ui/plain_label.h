// Small helpers the screens build their texts with.
#pragma once

class QLabel;
class QWidget;

namespace zelvo {

// A label that never reads its text as rich text (server and user texts stay as they are), named
// for the tests and wrapped or not.
QLabel* plainLabel(QWidget* parent, const char* name, bool wrap = true);

// The widget's font scaled by `factor`, bold or regular.
void scaleFont(QWidget* widget, double factor, bool bold);

}  // namespace zelvo
