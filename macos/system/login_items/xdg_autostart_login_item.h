// The login item on a Linux desktop: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) that starts the program at log-in.
#pragma once

#include <QString>

#include "macos/system/login_items/login_item_service.h"

namespace zelvo::system {

class XdgAutostartLoginItem : public LoginItemService {
public:
    static constexpr const char* kEntryName = "zelvo-vpn.desktop";

    // `executable` is the program to start; `autostartFolder` empty means the user's own.
    explicit XdgAutostartLoginItem(QString executable, QString autostartFolder = {});
    static QString defaultAutostartFolder();

    // Enabled while the entry exists and is not switched off (Hidden, or the desktop's own
    // enabled key set to false); no entry is not registered. Something that is not a regular file
    // in the entry's place is a PlatformError, found without opening it.
    LoginItemStatus status() const override;
    // Writes the entry, replacing what is in its place; a symbolic link there is written through only
    // when it leads to a regular file, and is otherwise a PlatformError that changes nothing.
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;

private:
    QString executable_;
    QString folder_;
};

}  // namespace zelvo::system
