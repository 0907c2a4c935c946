#include "engine/ui/text_direction.h"

#include <QApplication>
#include <QWidget>

namespace zelvo {

void applyLayoutDirection(QWidget* root, bool rightToLeft) {
    const Qt::LayoutDirection direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    QApplication::setLayoutDirection(direction);
    // The root is set too: a hosted view may have been given a direction of its own.
    if (root) root->setLayoutDirection(direction);
}

}  // namespace zelvo
