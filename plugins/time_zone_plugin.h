// The local time zone's name ("Europe/Moscow"), from the system's settings.
#pragma once

#include "engine/platform/time_zone.h"

#include <string>

namespace zelvo {

class TimeZonePlugin : public TimeZone {
public:
    std::string localTimeZoneName() const override;
};

}  // namespace zelvo
