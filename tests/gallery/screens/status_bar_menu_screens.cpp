// The status-bar menu, open, as the program draws the entries App sends: while disconnected (no
// location chosen) and while connected to a built-in location. The frame's background stands in for
// the desktop under it.
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/tray/desktop_tray_menu.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

QWidget* openMenu(const std::string& state, GalleryEnvironment& environment) {
    const bool connected = state == "connected";
    const auto entries = buildDesktopTrayMenu(
        desktopTrayMenuLabels(environment.language(), connected,
                              connected ? std::optional<std::string>("Germany") : std::nullopt),
        {connected});
    auto* desk = new QWidget;
    desk->setObjectName("trayMenuDesk");
    auto* menu = new QMenu(desk);
    menu->setObjectName("trayMenu");
    menu->setWindowFlags(Qt::Widget);
    // The desktop's menu, not the app's dark theme.
    menu->setPalette(QApplication::style()->standardPalette());
    for (const DesktopTrayMenuEntry& entry : entries) {
        if (entry.type == DesktopTrayMenuEntryType::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(entry.title));
        action->setEnabled(entry.enabled);
    }
    if (environment.language() == AppLanguage::ar) menu->setLayoutDirection(Qt::RightToLeft);
    menu->resize(menu->sizeHint());
    auto* layout = new QVBoxLayout(desk);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(menu, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addStretch();
    return environment.inFrame(desk);
}

const GalleryRegistration kStatusBarMenu{{"status-bar-menu", {"disconnected", "connected"}, openMenu}};

}  // namespace
}  // namespace zelvo
