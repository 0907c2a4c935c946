// Links to the sign-in bot and to Telegram proxies: building the ordered list of links that bring the
// user to the bot with the one-time login message filled in, and recognising login payloads, bot
// names and proxy links. Nothing here keeps state or throws, except redirectTarget for a location
// that is no link at all.
//
// Links are handled as texts. Parsing one means trimming it and reading it as a URI reference; a text
// that is not one gives none (or the empty text). Scheme and host comparisons ignore case. Query
// values are written and read in form encoding: a space is "+", a "+" is "%2B", and everything but
// letters, digits and "-._~" is percent-encoded.
//
//   telegramBotLinks("", "Send /login <64 hex digits>", "zelvo_bot")
//       -> {"tg://resolve?domain=zelvo_bot&start=<hex>", "https://t.me/zelvo_bot?start=<hex>",
//           "tg://resolve?domain=zelvo_bot", "https://t.me/zelvo_bot"}
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

namespace zelvo {

// The service's sign-in bot (without "@"), used when a challenge names none.
inline constexpr std::string_view kDefaultTelegramBot = "zelvo_vpn_bot";
// The short link that leads to the service's free Telegram proxy.
inline constexpr std::string_view kFreeTelegramProxyLink = "https://go.zelvo.app/r/tgproxy";
// The host of Telegram's public https links.
inline constexpr std::string_view kTelegramWebHost = "t.me";

// The name, normalised, or the default bot when that leaves nothing (a blank name, or a link that is
// not a Telegram link).
std::string telegramBotNameOrDefault(const std::optional<std::string>& name,
                                     std::string_view defaultBot = kDefaultTelegramBot);

// A bot name from what a user or server may give for one: "@name", "t.me/name", an https link on the
// Telegram web host, with or without a path or query after the name. A text with a scheme that is not
// such a link ("https://example.com/x", "tg://resolve?domain=b") gives the empty text.
std::string normalizeTelegramBotName(std::string_view text);

// The bot a link opens: the `domain` of a tg://resolve link, or the first path segment of an http(s)
// link on the web host; else empty.
std::string telegramBotNameFromLink(std::string_view link);

// Exactly 64 hexadecimal digits (either case) once trimmed.
bool isTelegramLoginPayload(const std::optional<std::string>& text);
// The payload of the first "/login <payload>" command standing on its own in a message text.
std::optional<std::string> extractTelegramLoginCommand(std::string_view text);
// The payload of a link: its `start` parameter, else a login command in its `text` parameter.
std::optional<std::string> extractTelegramLoginPayload(std::string_view link);
// The link (as parsed) when it opens Telegram: scheme "tg", or https on the web host.
std::optional<std::string> telegramLinkIfSupported(std::string_view link);

// The links to try, in order, without duplicates: with a payload the two links that carry it, then
// the app and web links to the bot, then the deep link itself when it opens Telegram.
std::vector<std::string> telegramBotLinks(std::string_view deepLink, std::string_view botMessage,
                                          std::string_view botName);

// The `server`, `port` and `secret` parameters are all there and not blank.
bool hasTelegramProxyParameters(std::string_view link);
// tg://proxy, or https on the web host with the path "/proxy", with the proxy parameters.
bool isTelegramProxyLink(std::string_view link);
// The first proxy link written in a page ("&amp;" read as "&"); none when the first candidate is not
// a proxy link.
std::optional<std::string> findTelegramProxyLink(std::string_view pageText);

// Where a response sends the request next: for a redirect status (300 to 399, except 304 "not
// modified") with a non-blank `location`, that location ("&amp;" read as "&") resolved against the
// current link. FormatError when the location is not a URI reference.
std::optional<QUrl> redirectTarget(const QUrl& current, int statusCode, const std::optional<std::string>& location);

// Form encoding of one query value or name (see above).
std::string encodeQueryComponent(std::string_view text);

}  // namespace zelvo
