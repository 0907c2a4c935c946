// Opens a link in another application (the browser, a messenger). Only allowed schemes are opened.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the link was handed to an application; false when it was refused or nothing opened it.
    virtual QCoro::Task<bool> open(std::string url) = 0;
};

}  // namespace zelvo
