/*
 * Decides which address a payment link is opened under and hands it to a PaymentLinkOpener.
 * openPaymentLink parses the link, asks telegramInvoiceDeepLink for a messenger address when it is
 * to go through Telegram, and returns to the parsed link if the first attempt reports false. The
 * conversion first checks the host against the settings, then tries the invoice forms, then treats
 * the first path segment as a name to resolve. An exception from an opener ends the attempt; only
 * the answer false leads to the second one.
 */
#include "app/billing/payment_sheet/payment_links.h"

#include <algorithm>
#include <utility>

#include <QUrlQuery>

#include "app/account/telegram/telegram_links.h"
#include "app/api/errors/payment_errors.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/platform/url_opener.h"

namespace zelvo {
namespace {

// telegramTopUpBotLink puts the handle into a URL without escaping it, so only ASCII letters,
// digits and "_" may pass. A leading "@" is refused too.
void checkHandle(const std::string& value) {
    if (value.empty() || value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                             std::string::npos)
        throw FormatError("not a bot handle: " + value);
}

// Blank entries are dropped and the rest lower-cased: " T.me, ,telegram.me" gives "t.me" and
// "telegram.me".
std::vector<std::string> domainsOf(const std::string& value) {
    std::vector<std::string> domains;
    for (const auto part : split(value, ',')) {
        const std::string domain = toLowerAscii(trim(part));
        if (!domain.empty()) domains.push_back(domain);
    }
    return domains;
}

void checkDomains(const std::string& value) {
    const auto domains = domainsOf(value);
    if (domains.empty()) throw FormatError("no domain given");
    for (const auto& domain : domains) {
        // Each entry is placed in a URL and its host read back. Anything beyond a plain host
        // changes the result: "t.me/x" and "t.me:443" both come back as "t.me" and are refused.
        const QUrl probe(QString::fromStdString("https://" + domain + "/"), QUrl::StrictMode);
        if (!probe.isValid() || probe.host().toStdString() != domain) throw FormatError("not a domain: " + domain);
    }
}

// The path's segments, decoded: none for "" and "/", and an empty last one for a trailing "/".
std::vector<QString> pathSegments(const QUrl& uri) {
    // Decoded, so that a link with "%24AbC" is recognised as "$AbC" by the slug test.
    QString path = uri.path(QUrl::FullyDecoded);
    if (path.startsWith('/')) path.remove(0, 1);
    if (path.isEmpty()) return {};
    const auto parts = path.split('/');
    return {parts.begin(), parts.end()};
}

std::string queryComponent(const QString& text) { return encodeQueryComponent(text.toStdString()); }

bool isWebScheme(const QString& scheme) { return scheme == "https" || scheme == "http"; }

}  // namespace

const SettingDefinitions& TelegramLinkSettings::definitions() {
    static const TelegramLinkSettings defaults;
    // The domain list appears here as one text and in the struct as a vector; the two defaults
    // must be kept the same.
    static const SettingDefinitions list = {
        {"telegram_topup_bot_handle", defaults.topUpBotHandle, SettingKind::text, false, checkHandle},
        {"telegram_web_domains", "t.me,telegram.me,telegram.dog", SettingKind::text, false, checkDomains},
    };
    return list;
}

TelegramLinkSettings TelegramLinkSettings::from(const RuntimeSettings& settings) {
    TelegramLinkSettings out;
    if (settings.isDefined("telegram_link_host")) out.linkHost = toLowerAscii(settings.value("telegram_link_host"));
    if (settings.isDefined("telegram_topup_bot_handle")) out.topUpBotHandle = settings.value("telegram_topup_bot_handle");
    if (settings.isDefined("telegram_web_domains")) out.webDomains = domainsOf(settings.value("telegram_web_domains"));
    return out;
}

bool isTelegramLinkHost(const QString& host, const TelegramLinkSettings& settings) {
    const std::string lower = host.toLower().toStdString();
    // Without this an empty linkHost would match every URI that has no host.
    if (lower.empty()) return false;
    // linkHost is lower-cased here, but the entries of webDomains are compared as they are, so
    // whoever fills the struct by hand must give them in lower case.
    if (lower == toLowerAscii(settings.linkHost)) return true;
    for (const auto& domain : settings.webDomains)
        if (lower == domain || lower == "www." + domain) return true;
    return false;
}

std::optional<std::string> telegramInvoiceSlug(const QUrl& uri) {
    // The host is not looked at here; telegramInvoiceDeepLink checks it before asking for a slug.
    const auto segments = pathSegments(uri);
    if (segments.empty()) return std::nullopt;
    const QString& first = segments.front();
    // A lone "$" has no slug and is passed over. The slug keeps its capitals in both forms; only
    // the word "invoice" is compared without regard to case.
    if (first.startsWith('$') && first.size() >= 2) return first.mid(1).toStdString();
    if (first.toLower() == "invoice" && segments.size() >= 2 && !segments[1].isEmpty()) return segments[1].toStdString();
    return std::nullopt;
}

std::optional<QUrl> telegramInvoiceDeepLink(const QUrl& uri, const TelegramLinkSettings& settings) {
    // This has to come before the host check: in a tg URI the host position holds a word such as
    // "resolve", which is no web domain.
    if (uri.scheme().toLower() == "tg") return uri;
    if (!isTelegramLinkHost(uri.host(), settings)) return std::nullopt;
    // Only the slug is carried over; other query parameters of an invoice link are dropped.
    if (const auto slug = telegramInvoiceSlug(uri))
        return QUrl(QString::fromStdString("tg://invoice?slug=" + encodeQueryComponent(*slug)), QUrl::StrictMode);
    const auto segments = pathSegments(uri);
    if (segments.empty() || segments.front().isEmpty()) return std::nullopt;
    // "domain" first, then the link's own parameters in their order; a later value of a name replaces
    // the earlier one in its place, so the link's own "domain" replaces the first segment.
    std::vector<std::pair<QString, QString>> parameters{{"domain", segments.front()}};
    // Names and values are taken decoded because queryComponent encodes them again below;
    // otherwise a "%" would be encoded twice. As an example of the replacement,
    // "/shop_bot?domain=other&start=x" gives "domain=other&start=x".
    for (const auto& item : QUrlQuery(uri).queryItems(QUrl::FullyDecoded)) {
        auto same = std::find_if(parameters.begin(), parameters.end(), [&](const auto& p) { return p.first == item.first; });
        if (same != parameters.end()) {
            same->second = item.second;
        } else {
            parameters.push_back(item);
        }
    }
    std::string link = "tg://resolve?";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i) link += '&';
        link += queryComponent(parameters[i].first) + "=" + queryComponent(parameters[i].second);
    }
    return QUrl(QString::fromStdString(link), QUrl::StrictMode);
}

QUrl telegramTopUpBotLink(const TelegramLinkSettings& settings) {
    return QUrl(QString::fromStdString("https://" + settings.linkHost + "/" + settings.topUpBotHandle +
                                       "?start=balance_topup"),
                QUrl::StrictMode);
}

PaymentLinkOpener platformPaymentLinkOpener(std::shared_ptr<UrlOpener> opener) {
    // The coroutine reads the captured opener from the function object, so that object must
    // outlive the task. openPaymentLink ensures this by keeping the function in its own parameter
    // while it awaits.
    return [opener = std::move(opener)](std::string uri, LinkOpenMode mode) -> QCoro::Task<bool> {
        // Only this mode checks the scheme; for an external application the caller has to have
        // checked it already, as openPaymentLink does.
        if (mode == LinkOpenMode::inAppView) {
            const QUrl parsed(QString::fromStdString(uri), QUrl::StrictMode);
            if (!isWebScheme(parsed.scheme().toLower()))
                throw PlatformError("invalid_scheme", "the in-app view opens only http and https links");
        }
        // With no platform opener the answer is "not opened", which the caller handles like a
        // missing browser.
        if (!opener) co_return false;
        auto opening = opener->open(std::move(uri));
        co_return co_await std::move(opening);
    };
}

// The parameters are values because a coroutine keeps them in its frame across each co_await;
// references could outlive what they refer to.
QCoro::Task<bool> openPaymentLink(PaymentLinkOpener opener, TelegramLinkSettings settings, std::string link,
                              bool viaTelegram) {
    const QUrl uri(QString::fromStdString(trimmed(link)), QUrl::StrictMode);
    // An empty link ends here as well, since an empty QUrl is not valid. The message leaves the
    // link out on purpose of the rule that links stay out of error texts.
    if (!uri.isValid()) throw FormatError("the payment link is not a URI");
    const std::string original = uri.toString(QUrl::FullyEncoded).toStdString();
    bool opened = false;
    if (viaTelegram) {
        const QString scheme = uri.scheme().toLower();
        // A server's link goes to another application only as a web page or a messenger deep link.
        if (!isWebScheme(scheme) && scheme != "tg") throw PaymentError(paymentFallbackText(currentAppLocalizations()).toStdString(), "");
        // A web link on another host has no deep link and goes to the external application
        // unchanged.
        const QUrl target = telegramInvoiceDeepLink(uri, settings).value_or(uri);
        auto opening = opener(target.toString(QUrl::FullyEncoded).toStdString(), LinkOpenMode::externalApplication);
        opened = co_await std::move(opening);
    } else {
        auto opening = opener(original, LinkOpenMode::inAppView);
        opened = co_await std::move(opening);
    }
    if (!opened) {
        auto fallback = opener(original, LinkOpenMode::externalApplication);
        opened = co_await std::move(fallback);
    }
    co_return opened;
}

}  // namespace zelvo
