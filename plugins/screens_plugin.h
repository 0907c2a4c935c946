// The displays' geometry, in device-independent pixels.
#pragma once

#include <vector>

#include <QRect>

namespace zelvo {

struct ScreenGeometry {
    QRect frame;
    QRect visibleFrame;  // without panels and docks
    double scaleFactor = 1;
    bool primary = false;
};

class ScreensPlugin {
public:
    // The primary display first; empty when the system reports none.
    std::vector<ScreenGeometry> screens() const;
};

}  // namespace zelvo
