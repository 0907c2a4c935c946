// Whether the desktop has a system tray that can show the program's status item.
#pragma once

#include "engine/platform/system_tray.h"

namespace zelvo {

class SystemTrayPlugin : public SystemTray {
public:
    bool isAvailable() const override;
};

}  // namespace zelvo
