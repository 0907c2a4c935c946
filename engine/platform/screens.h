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

    bool operator==(const ScreenGeometry&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The primary display first; empty when the system reports none.
    virtual std::vector<ScreenGeometry> screens() const = 0;
};

}  // namespace zelvo
