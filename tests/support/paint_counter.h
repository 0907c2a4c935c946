// Counts the paint events a widget receives while it is installed as the widget's event filter, and
// gathers the regions they painted.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace zelvo::testing {

struct PaintCounter : QObject {
    int paints = 0;
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

}  // namespace zelvo::testing
