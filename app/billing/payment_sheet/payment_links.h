// Payment links: how the payment sheet opens the link a deposit comes back with, how a Telegram web
// link becomes the messenger's own deep link (so the messenger opens directly), and the link to the
// top-up bot.
//
//   telegramInvoiceDeepLink("https://t.me/$AbC")                -> "tg://invoice?slug=AbC"
//   telegramInvoiceDeepLink("https://t.me/invoice/AbC")         -> "tg://invoice?slug=AbC"
//   telegramInvoiceDeepLink("https://t.me/shop_bot?start=x")    -> "tg://resolve?domain=shop_bot&start=x"
//   telegramInvoiceDeepLink("tg://resolve?domain=a")            -> unchanged
//   telegramInvoiceDeepLink("https://t.me") / other hosts      -> none
//
// Links are opened through a PaymentLinkOpener in one of two modes: an in-app view, which takes only
// http and https links, and an external application. A link a server gave is handed to an external
// application only when it is http, https or a tg deep link; anything else (file:, other schemes) is
// refused with the payment error text. Links never appear in log lines or error texts: they may carry
// a payment token.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QUrl>

#include "engine/core/settings.h"

namespace zelvo {

class UrlOpener;

// Run-time settings of the messenger links:
//   telegram_link_host          the messenger's short-link host (declared with the support contacts)
//   telegram_topup_bot_handle   the top-up bot's handle
//   telegram_web_domains        the messenger's web link domains, comma separated; each also counts
//                               with a leading "www."
struct TelegramLinkSettings {
    std::string linkHost = "t.me";
    std::string topUpBotHandle = "zelvo_topup_bot";
    std::vector<std::string> webDomains = {"t.me", "telegram.me", "telegram.dog"};

    // The definitions this file adds (telegram_link_host is declared by the support contacts).
    static const SettingDefinitions& definitions();
    // The values of `settings`; the defaults above where a key is not defined.
    static TelegramLinkSettings from(const RuntimeSettings& settings);
};

// Whether `host`, lower-cased, is one of the web link hosts: a domain, "www." and a domain, or the
// short-link host.
bool isTelegramLinkHost(const QString& host, const TelegramLinkSettings& settings);
// The invoice slug of a web link: a first path segment "$<slug>", or "invoice" (any case) then the slug.
std::optional<std::string> telegramInvoiceSlug(const QUrl& uri);
// The messenger deep link for a messenger web link, the URI itself for a tg URI, none otherwise.
std::optional<QUrl> telegramInvoiceDeepLink(const QUrl& uri, const TelegramLinkSettings& settings);
// https://<linkHost>/<topUpBotHandle>?start=balance_topup
QUrl telegramTopUpBotLink(const TelegramLinkSettings& settings);

enum class LinkOpenMode { inAppView, externalApplication };

// Opens a link in a mode; true when it was opened. The in-app view fails (throws) for a link that is
// not http or https.
using PaymentLinkOpener = std::function<QCoro::Task<bool>(std::string uri, LinkOpenMode mode)>;

// The platform's opener in both modes. This desktop has no web view of its own: the in-app view
// checks the scheme and then shows the link in the browser.
PaymentLinkOpener platformPaymentLinkOpener(std::shared_ptr<UrlOpener> opener);

// Opens a payment link:
//   1. parses it (FormatError for a link that is not a URI);
//   2. with `viaTelegram`, opens its Telegram deep link, or the link itself when it has none, in an
//      external application; a link that is not http, https or tg is refused (PaymentError with the
//      payment fallback text) before anything is opened;
//   3. without, opens it in the in-app view (whose failure for other schemes reaches the caller);
//   4. when the opener answers that it did not open it, opens the parsed link (never the deep link) in
//      an external application.
// True when the link was opened, false when nothing on this machine opened it (no browser).
QCoro::Task<bool> openPaymentLink(PaymentLinkOpener opener, TelegramLinkSettings settings, std::string link,
                              bool viaTelegram);

}  // namespace zelvo
