// Whether the desktop has a system tray that can show the program's status item.
#pragma once

namespace zelvo {

class SystemTrayPlugin {
public:
    bool isAvailable() const;
};

}  // namespace zelvo
