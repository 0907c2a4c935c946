// Follows the service's free-proxy short link until it yields a Telegram proxy link: one GET per hop,
// redirects taken by hand, at most 8 requests. A redirect straight to a proxy link ends the search
// without requesting it; a final page is searched for the first proxy link written in it.
//
// Only https hops to the short link's own host or to the Telegram web host are requested; a redirect
// anywhere else (a plain-http hop included) ends the search with the not-found failure, and so does a
// body larger than 1 MiB. The client is closed at the end, dropping any open connection.
#pragma once

#include <chrono>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/telegram/telegram_links.h"

namespace zelvo {

// The two failure texts; the same in every UI language.
inline constexpr const char* kTelegramProxyNotFound = "По этой ссылке не найден Telegram-прокси.";
inline constexpr const char* kTelegramProxyTooManyRedirects =
    "Ссылка на Telegram-прокси слишком много раз перенаправляет запрос.";

struct TelegramFreeProxyResolver {
    static constexpr int kMaxRequests = 8;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    std::string shortLink = std::string(kFreeTelegramProxyLink);
    std::string trustRootsPem;  // empty: the system's roots
    std::chrono::milliseconds connectTimeout{8000};
    std::chrono::milliseconds responseTimeout{12000};
};

// The proxy link. Fails with an Error carrying one of the two texts above, a TimeoutError, a
// FormatError (a location that is no link, malformed UTF-8) or a transport failure.
QCoro::Task<std::string> resolveFreeTelegramProxy(TelegramFreeProxyResolver resolver);

}  // namespace zelvo
