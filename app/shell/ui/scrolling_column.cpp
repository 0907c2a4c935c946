#include "app/shell/ui/scrolling_column.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvo {

QVBoxLayout* addScrollingColumn(QWidget* page, QVBoxLayout* pageLayout, int maxWidth, int margin, int spacing) {
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    auto* canvasLayout = new QHBoxLayout(canvas);
    canvasLayout->setContentsMargins(margin, 0, margin, margin);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(maxWidth);
    canvasLayout->addStretch(1);
    canvasLayout->addWidget(column, 100);
    canvasLayout->addStretch(1);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(spacing);
    scroll->setWidget(canvas);
    pageLayout->addWidget(scroll, 1);
    return columnLayout;
}

}  // namespace zelvo
