/*
 * Reads links into a lower-cased, decoded form and tells from it which bot, login payload or proxy
 * a link carries; in the other direction it builds the bot links to try. The link readers share
 * parseLink, and a text that does not parse ends as none, false or the empty string. Queries are
 * split by hand, which makes "+" read as a space and matches what encodeQueryComponent writes.
 * Between calls nothing is kept but two compiled regular expressions.
 */
#include "app/account/telegram/telegram_links.h"

#include <algorithm>
#include <utility>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Repeated query names stay in the list in their order; parameter() walks the whole list, so for
// "start=a&start=b" it returns "b".
struct ParsedLink {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string path;    // decoded
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string text;    // the link's text form

    // The last value given for `name`, or none.
    std::optional<std::string> parameter(std::string_view name) const {
        std::optional<std::string> value;
        for (const auto& [key, v] : query)
            if (key == name) value = v;
        return value;
    }
};

// The plus signs must go first: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c". Decoding first would
// turn the escaped plus into a space as well.
std::string decodeQueryComponent(std::string_view text) {
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes).toStdString();
}

// Each part is cut at its first "=", so a value may hold further ones: "a=1=2&&b" gives a with
// "1=2" and b with an empty value, and the empty part between the two "&" is dropped.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    if (query.empty()) return out;
    for (std::string_view part : split(query, '&')) {
        if (part.empty()) continue;
        const auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            out.emplace_back(decodeQueryComponent(part), std::string());
        } else {
            out.emplace_back(decodeQueryComponent(part.substr(0, equals)), decodeQueryComponent(part.substr(equals + 1)));
        }
    }
    return out;
}

std::optional<ParsedLink> parseLink(std::string_view link) {
    const std::string text = trimmed(link);
    const QUrl url(QString::fromStdString(text), QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    ParsedLink parsed;
    parsed.scheme = toLowerAscii(url.scheme().toStdString());
    parsed.host = toLowerAscii(url.host(QUrl::FullyEncoded).toStdString());
    parsed.path = url.path(QUrl::FullyDecoded).toStdString();
    // The query is taken still encoded, since it has to be split before it is decoded: in
    // "text=a%26b" an early decode would cut the value at the "&".
    parsed.query = parseQuery(url.query(QUrl::FullyEncoded).toStdString());
    // This is the encoded spelling from QUrl, so a link handed back to a caller can differ from
    // the text that came in.
    parsed.text = url.toString(QUrl::FullyEncoded).toStdString();
    return parsed;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && toLowerAscii(text.substr(0, prefix.size())) == toLowerAscii(prefix);
}

bool isWebHost(const std::string& host) { return host == toLowerAscii(kTelegramWebHost); }

std::string encodePathSegment(std::string_view text) {
    return QUrl::toPercentEncoding(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

std::string botLink(std::string_view name, const std::optional<std::string>& payload) {
    std::string link = "tg://resolve?domain=" + encodeQueryComponent(name);
    if (payload) link += "&start=" + encodeQueryComponent(*payload);
    return link;
}

std::string webBotLink(std::string_view name, const std::optional<std::string>& payload) {
    std::string link = "https://" + std::string(kTelegramWebHost) + "/" + encodePathSegment(name);
    if (payload) link += "?start=" + encodeQueryComponent(*payload);
    return link;
}

bool hasProxyParameters(const ParsedLink& link) {
    for (const char* name : {"server", "port", "secret"}) {
        const auto value = link.parameter(name);
        if (!value || trim(*value).empty()) return false;
    }
    return true;
}

// In the tg form the word "proxy" parses as the host, hence the host test for one scheme and the
// path test for the other. The path must match exactly; "/proxy/" is refused.
bool isProxyLink(const ParsedLink& link) {
    if (link.scheme == "tg") return link.host == "proxy" && hasProxyParameters(link);
    if (link.scheme == "https") return isWebHost(link.host) && link.path == "/proxy" && hasProxyParameters(link);
    return false;
}

// The search goes on behind the inserted text, so one pass undoes one level: "&amp;amp;" becomes
// "&amp;", not "&". An empty `from` would match wherever the search stands and never end, so it
// must not be passed.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace

std::string encodeQueryComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes are read unsigned so that the shift and the mask index kHex from 0 to 15. Text beyond
    // ASCII is escaped byte by byte: "é" in UTF-8 is C3 A9 and becomes "%C3%A9".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string telegramBotNameOrDefault(const std::optional<std::string>& name, std::string_view defaultBot) {
    std::string normalized = normalizeTelegramBotName(name.value_or(std::string()));
    if (!normalized.empty()) return normalized;
    return trimmed(defaultBot);
}

std::string normalizeTelegramBotName(std::string_view text) {
    std::string_view name = trim(text);
    if (name.empty()) return {};
    while (!name.empty() && name.front() == '@') name.remove_prefix(1);
    // From here the name is cut down step by step: if "name/5?x=1" is left after the prefix, the
    // cut at the slash gives "name". A link to a foreign host keeps its scheme, shrinks to
    // "https:" at the first slash, and is rejected by the colon test below.
    const std::string webPrefix = std::string(kTelegramWebHost) + "/";
    for (std::string_view scheme : {"http://", "https://"}) {
        const std::string prefix = std::string(scheme) + webPrefix;
        if (startsWithIgnoringCase(name, prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    if (startsWithIgnoringCase(name, webPrefix)) name.remove_prefix(webPrefix.size());
    if (const auto slash = name.find('/'); slash != std::string_view::npos) name = name.substr(0, slash);
    if (const auto question = name.find('?'); question != std::string_view::npos) name = name.substr(0, question);
    // What is left of any other link is its scheme ("https:", "tg:"), never a bot name.
    if (name.find(':') != std::string_view::npos) return {};
    return trimmed(name);
}

std::string telegramBotNameFromLink(std::string_view link) {
    const auto parsed = parseLink(link);
    if (!parsed) return {};
    if (parsed->scheme == "tg" && parsed->host == "resolve") return parsed->parameter("domain").value_or(std::string());
    if (parsed->scheme.rfind("http", 0) == 0 && isWebHost(parsed->host)) {
        for (std::string_view segment : split(parsed->path, '/'))
            if (!segment.empty()) return std::string(segment);
    }
    return {};
}

bool isTelegramLoginPayload(const std::optional<std::string>& text) {
    if (!text) return false;
    const std::string_view payload = trim(*text);
    return payload.size() == 64 && std::all_of(payload.begin(), payload.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::optional<std::string> extractTelegramLoginCommand(std::string_view text) {
    const std::string_view message = trim(text);
    if (message.empty()) return std::nullopt;
    // The digits must be followed by whitespace or the end, so a run of 65 matches nothing instead
    // of being cut to 64. The Unicode option lets \s take other spaces than the ASCII ones.
    static const QRegularExpression command(R"((?:^|\s)/login\s+([a-fA-F0-9]{64})(?:\s|$))",
                                            QRegularExpression::UseUnicodePropertiesOption);
    const auto match = command.match(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    if (!match.hasMatch()) return std::nullopt;
    std::string payload = match.captured(1).toStdString();
    if (!isTelegramLoginPayload(payload)) return std::nullopt;
    return payload;
}

std::optional<std::string> extractTelegramLoginPayload(std::string_view link) {
    const auto parsed = parseLink(link);
    if (!parsed) return std::nullopt;
    // A `start` that is present but no payload does not end the search; the `text` parameter is
    // tried next.
    if (auto start = parsed->parameter("start"); start && isTelegramLoginPayload(trimmed(*start)))
        return trimmed(*start);
    return extractTelegramLoginCommand(parsed->parameter("text").value_or(std::string()));
}

std::optional<std::string> telegramLinkIfSupported(std::string_view link) {
    const auto parsed = parseLink(link);
    if (!parsed) return std::nullopt;
    if (parsed->scheme == "tg" || (parsed->scheme == "https" && isWebHost(parsed->host))) return parsed->text;
    return std::nullopt;
}

std::vector<std::string> telegramBotLinks(std::string_view deepLink, std::string_view botMessage,
                                          std::string_view botName) {
    // A given name wins over the one in the link, and further down the message's payload over the
    // link's.
    std::string name = trimmed(botName);
    if (name.empty()) name = telegramBotNameFromLink(deepLink);
    name = normalizeTelegramBotName(name);

    std::optional<std::string> payload = extractTelegramLoginCommand(botMessage);
    if (!payload) payload = extractTelegramLoginPayload(deepLink);

    std::vector<std::string> links;
    if (!name.empty()) {
        if (payload) {
            links.push_back(botLink(name, payload));
            links.push_back(webBotLink(name, payload));
        }
        links.push_back(botLink(name, std::nullopt));
        links.push_back(webBotLink(name, std::nullopt));
    }
    if (auto own = telegramLinkIfSupported(deepLink)) links.push_back(std::move(*own));

    std::vector<std::string> unique;
    for (auto& link : links)
        if (std::find(unique.begin(), unique.end(), link) == unique.end()) unique.push_back(std::move(link));
    return unique;
}

// Scheme, host and path are not looked at here, so a link of another kind with the three
// parameters passes too; isTelegramProxyLink adds those tests.
bool hasTelegramProxyParameters(std::string_view link) {
    const auto parsed = parseLink(link);
    return parsed && hasProxyParameters(*parsed);
}

bool isTelegramProxyLink(std::string_view link) {
    const auto parsed = parseLink(link);
    return parsed && isProxyLink(*parsed);
}

std::optional<std::string> findTelegramProxyLink(std::string_view pageText) {
    const std::string page = replaceAll(std::string(pageText), "&amp;", "&");
    // The match ends at a quote, an angle bracket or whitespace, which is where an HTML attribute
    // or text ends the link. The host is escaped so that its dot matches only a dot.
    static const QRegularExpression candidate(
        QStringLiteral("(?:tg://proxy\\?|https://%1/proxy\\?)[^\"'<>\\s]+")
            .arg(QRegularExpression::escape(QString::fromUtf8(kTelegramWebHost.data(),
                                                              static_cast<qsizetype>(kTelegramWebHost.size())))),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const auto match = candidate.match(QString::fromStdString(page));
    if (!match.hasMatch()) return std::nullopt;
    const auto parsed = parseLink(match.captured(0).toStdString());
    if (!parsed || !isProxyLink(*parsed)) return std::nullopt;
    return parsed->text;
}

std::optional<QUrl> redirectTarget(const QUrl& current, int statusCode, const std::optional<std::string>& location) {
    if (statusCode < 300 || statusCode > 399 || statusCode == 304) return std::nullopt;
    if (!location) return std::nullopt;
    const std::string target = replaceAll(trimmed(*location), "&amp;", "&");
    // A blank location is sorted out before parsing, because QUrl reads an empty text as invalid
    // and the check below would throw.
    if (target.empty()) return std::nullopt;
    const QUrl relative(QString::fromStdString(target), QUrl::TolerantMode);
    if (!relative.isValid()) throw FormatError("Invalid redirect location");
    // A relative location keeps the current host: seen from the path "/r/x", "/a" leads to "/a"
    // and "y" leads to "/r/y".
    return current.resolved(relative);
}

}  // namespace zelvo
