// Whether the desktop has a system tray that can show the program's status item.
#pragma once

namespace zelvo {

class SystemTray {
public:
    virtual ~SystemTray() = default;
    virtual bool isAvailable() const = 0;
};

}  // namespace zelvo
