#include "plugins/desktop_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "engine/core/logger.h"

namespace zelvo {

DesktopUrlOpener::DesktopUrlOpener(std::set<std::string> allowedSchemes) : allowedSchemes_(std::move(allowedSchemes)) {}

bool DesktopUrlOpener::isAllowed(const std::string& url) const {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
    return allowedSchemes_.count(parsed.scheme().toLower().toStdString()) > 0;
}

QCoro::Task<bool> DesktopUrlOpener::open(std::string url) {
    if (!isAllowed(url)) {
        Log::warning("UrlOpener", "⚠️ Refused to open a link with a scheme that is not allowed");
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

}  // namespace zelvo
