#include "plugins/time_zone_plugin.h"

#include <QTimeZone>

namespace zelvo {

std::string TimeZonePlugin::localTimeZoneName() const {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // A system without a configured zone counts as UTC.
    return id.isEmpty() ? "UTC" : id.toStdString();
}

}  // namespace zelvo
