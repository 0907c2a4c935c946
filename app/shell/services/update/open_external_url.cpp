/*
 * Passes an address to the platform's opener only if it is https and has a host. Refusals are
 * logged and answered with false, not thrown.
 */
#include "app/shell/services/update/open_external_url.h"

#include <QUrl>

#include "engine/core/logger.h"
#include "engine/core/text.h"
#include "engine/platform/url_opener.h"

namespace zelvo {

QCoro::Task<bool> openExternalUrl(UrlOpener& opener, std::string url) {
    const QUrl parsed(QString::fromStdString(trimmed(url)), QUrl::StrictMode);
    // This comes before the general check so that the log can name the scheme: a "file:" address
    // is logged as "file".
    if (parsed.isValid() && !parsed.scheme().isEmpty() && parsed.scheme().toLower() != "https") {
        // The scheme only: the address itself may carry a token.
        Log::warning("openExternalUrl",
                     "⚠️ Refused to open a server address that is not https (scheme \"" +
                         parsed.scheme().toLower().left(16).toStdString() + "\")");
        co_return false;
    }
    // Text without a scheme, such as "support", passes the test above and is refused here, as is
    // an https address without a host.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) {
        Log::warning("openExternalUrl", "⚠️ Refused to open a server address that is not a web address");
        co_return false;
    }
    auto opening = opener.open(parsed.toString(QUrl::FullyEncoded).toStdString());
    co_return co_await std::move(opening);
}

ExternalUrlOpener externalUrlOpener(std::shared_ptr<UrlOpener> opener) {
    // The capture lives in the callable, not in the coroutine, so the callable must outlive the
    // tasks it returns.
    return [opener = std::move(opener)](std::string url) -> QCoro::Task<bool> {
        if (!opener) co_return false;
        auto opening = openExternalUrl(*opener, std::move(url));
        co_return co_await std::move(opening);
    };
}

}  // namespace zelvo
