// Opens links in the desktop's default application, only for allowed schemes.
#pragma once

#include <set>
#include <string>

#include "engine/platform/url_opener.h"

namespace zelvo {

class DesktopUrlOpener : public UrlOpener {
public:
    // The schemes handed to the desktop; anything else is refused.
    explicit DesktopUrlOpener(std::set<std::string> allowedSchemes = {"https", "http", "mailto", "tg"});
    QCoro::Task<bool> open(std::string url) override;
    bool isAllowed(const std::string& url) const;

private:
    std::set<std::string> allowedSchemes_;
};

}  // namespace zelvo
