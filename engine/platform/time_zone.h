// The local time zone's name ("Europe/Moscow"), from the system's settings.
#pragma once

#include <string>

namespace zelvo {

class TimeZone {
public:
    virtual ~TimeZone() = default;
    // "UTC" on a system without a configured zone.
    virtual std::string localTimeZoneName() const = 0;
};

}  // namespace zelvo
