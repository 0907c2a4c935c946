// Counts the paint events a widget receives while it is installed as the widget's event filter.
#pragma once

#include <QEvent>
#include <QObject>

namespace zelvo::testing {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace zelvo::testing
