/*
 * Builds labels that show their text literally and changes widget fonts, keeping no state between
 * calls.
 */
#include "app/shell/ui/plain_label.h"

#include <QFont>
#include <QLabel>

namespace zelvo {

QLabel* plainLabel(QWidget* parent, const char* name, bool wrap) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

void scaleFont(QWidget* widget, double factor, bool bold) {
    QFont font = widget->font();
    // Needs a font sized in points, since Qt reports -1 for a pixel-sized one.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

}  // namespace zelvo
