// The local time zone's name ("Europe/Moscow"), from the system's settings.
#pragma once

#include <string>

namespace zelvo {

class TimeZonePlugin {
public:
    std::string localTimeZoneName() const;
};

}  // namespace zelvo
