/*
 * Copies what Qt reports about each display into plain values, read afresh on each call.
 */
#include "plugins/screens_plugin.h"

#include <QGuiApplication>
#include <QScreen>

namespace zelvo {

std::vector<ScreenGeometry> ScreensPlugin::screens() const {
    std::vector<ScreenGeometry> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        ScreenGeometry geometry{screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(),
                                screen == primary};
        // Qt's list need not start with the primary display, so it goes to the front and the
        // others keep their order.
        if (geometry.primary)
            result.insert(result.begin(), geometry);
        else
            result.push_back(geometry);
    }
    return result;
}

}  // namespace zelvo
