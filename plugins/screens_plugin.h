// The displays' geometry, in device-independent pixels.
#pragma once

#include "engine/platform/screens.h"

#include <vector>

namespace zelvo {

class ScreensPlugin : public Screens {
public:
    // The primary display first; empty when the system reports none.
    std::vector<ScreenGeometry> screens() const override;
};

}  // namespace zelvo
