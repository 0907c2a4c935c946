/*
 * Supplies the support card's content and the link that opens the support bot. Live content and
 * the link token come through the API client, while the fallback content is put together without a
 * request from two constant text tables and the configured mailboxes and links. Where the server
 * answers but refuses, the refusal surfaces as SupportRequestError with its message. For the bot,
 * a deep link from the server is tried first, and a link is built from user name and token only if
 * that one is not accepted.
 */
#include "app/support/contacts/support_contacts_service.h"

#include "app/api/session/api_client.h"
#include "engine/async/outcome.h"
#include "engine/core/app_context.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// One language's fixed strings. Both tables below fill it by position and nearly all fields have
// the same type, so a field added or moved here has to change at the same place in both; swapped
// texts would still compile.
struct BuiltInTexts {
    const char* title;
    const char* description;
    const char* workingHours;
    const char* tips[3];
    // Only the start of a sentence: the mailbox and a full stop are appended to it, hence the
    // trailing space in both tables.
    const char* cooperationTip;
    const char* supportLabel;
    const char* cooperationLabel;
    const char* newsLabel;
    const char* botLabel;
};

constexpr BuiltInTexts kEnglish{
    "Zelvo VPN Support",
    "If VPN, subscription, or sign-in is unstable, contact us in the app or through the Telegram support bot. "
    "We will offer FAQ steps first and escalate to an operator when needed.",
    "MSK: Mon-Fri 10:00-21:00, Sat-Sun 12:00-18:00",
    {"For connection issues, include device, server country, and an error screenshot.",
     "For payments, include the account email and payment date.",
     "You can rate support after the issue is resolved."},
    "For cooperation, contact ",
    "Support",
    "Cooperation",
    "News",
    "Telegram support bot"};

constexpr BuiltInTexts kRussian{
    "Поддержка Зелво VPN",
    "Если VPN, подписка или вход работают нестабильно, напишите нам в приложении или через Telegram-бота "
    "поддержки. Сначала подскажем FAQ, а при необходимости подключим оператора.",
    "МСК: Пн-Пт 10:00-21:00, Сб-Вс 12:00-18:00",
    {"Для проблем с подключением приложите устройство, страну сервера и скриншот ошибки.",
     "Для платежей укажите email аккаунта и дату оплаты.",
     "После решения обращения можно поставить оценку поддержке."},
    "По вопросам сотрудничества пишите на ",
    "Поддержка",
    "Сотрудничество",
    "Новости",
    "Telegram-бот поддержки"};

// The link without "https://" (or whatever scheme it has).
std::string withoutScheme(const std::string& link) {
    const auto marker = link.find("://");
    return marker == std::string::npos ? link : link.substr(marker + 3);
}

}  // namespace

std::unique_ptr<SupportContactsService> SupportContactsService::createDefault(AppContext& context) {
    return std::make_unique<SupportContactsService>(ApiClient::instance(), SupportContactSettings::from(context.settings));
}

SupportContactsService::SupportContactsService(ApiClient& api, SupportContactSettings settings)
    : api_(api), settings_(std::move(settings)) {}

QCoro::Task<SupportInfo> SupportContactsService::fetchSupportInfo(std::string languageCode) {
    auto fetching = api_.getSupportInfo(std::move(languageCode));
    // Settling turns a thrown failure into a value, so that its type can be examined before
    // deciding what the caller sees.
    auto outcome = co_await settle(std::move(fetching));
    if (!outcome.ok()) {
        // Only the server's own refusal is translated; every other error is rethrown unchanged.
        if (const auto* refused = errorAs<SupportInfoError>(outcome.error())) throw SupportRequestError(refused->message());
        outcome.rethrow();
    }
    co_return SupportInfo::fromResponse(outcome.value());
}

SupportInfo SupportContactsService::defaultSupportInfo(const std::string& languageCode) const {
    // Searching backwards from position 0 can match only at the start: "RU-ru" is Russian, while
    // "be-ru" and an empty code get English.
    const bool russian = toLowerAscii(languageCode).rfind("ru", 0) == 0;
    const BuiltInTexts& t = russian ? kRussian : kEnglish;
    const std::string& supportBox = russian ? settings_.supportMailboxRu : settings_.supportMailbox;
    const std::string& cooperationBox = russian ? settings_.cooperationMailboxRu : settings_.cooperationMailbox;

    SupportInfo info;
    info.title = t.title;
    info.description = t.description;
    info.workingHours = t.workingHours;
    info.quickActions = {t.tips[0], t.tips[1], t.tips[2], std::string(t.cooperationTip) + cooperationBox + "."};
    // No kind here is "telegram_support_bot", so offersTelegramSupport() is false for this content
    // and the bot appears as an ordinary contact with its configured link. The subjects are
    // already percent-encoded because they are part of a URL.
    info.contacts = {
        {"email", t.supportLabel, supportBox, "mailto:" + supportBox + "?subject=Zelvo%20VPN%20support"},
        {"email", t.cooperationLabel, cooperationBox, "mailto:" + cooperationBox + "?subject=Zelvo%20VPN%20cooperation"},
        {"telegram", t.newsLabel, withoutScheme(settings_.newsChannelLink), settings_.newsChannelLink},
        {"telegram", t.botLabel, "@" + settings_.supportBotUsername, settings_.supportBotLink},
    };
    return info;
}

QCoro::Task<QUrl> SupportContactsService::createTelegramSupportLink() {
    auto creating = api_.createSupportTelegramLink();
    const usermanager::CreateSupportTelegramLinkResponse answer = co_await std::move(creating);
    // Checked before the link fields are read; an unsettled await above lets call failures pass
    // straight through.
    if (!answer.success()) throw SupportRequestError(answer.message());
    if (QUrl link = acceptedSupportDeepLink(answer.bot_deep_link_url()); !link.isEmpty()) co_return link;
    co_return buildTelegramSupportLink(settings_.telegramLinkHost, answer.bot_username(), answer.link_token());
}

QUrl acceptedSupportDeepLink(const std::string& botDeepLinkUrl) {
    const std::string text = trimmed(botDeepLinkUrl);
    if (text.empty()) return {};
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // A text without a scheme, such as "example.org/bot", parses as a relative URL and is turned
    // down here.
    if (!url.isValid() || url.isRelative()) return {};
    const QString scheme = url.scheme().toLower();
    // An https link also needs a host; a tg link is accepted on its scheme alone, and plain http
    // falls through to the empty result.
    if (scheme == "https" && !url.host().isEmpty()) return url;
    if (scheme == "tg") return url;
    return {};
}

QUrl buildTelegramSupportLink(const std::string& linkHost, const std::string& botUsername, const std::string& linkToken) {
    std::string user = trimmed(botUsername);
    if (const auto at = user.find('@'); at != std::string::npos) user.erase(at, 1);
    const std::string token = trimmed(linkToken);
    // Tested after trimming and after removing the "@", so a user name of just "@" counts as
    // missing too.
    if (user.empty() || token.empty()) throw SupportRequestError("Telegram support bot link is missing");
    // Name and token are encoded separately, so a "/", "&" or "#" inside them cannot change the
    // link's structure: token "a&b" becomes "start=a%26b". The joined text is then parsed as
    // already encoded.
    const QByteArray path = QUrl::toPercentEncoding(QString::fromStdString(user));
    const QByteArray query = QUrl::toPercentEncoding(QString::fromStdString(token));
    return QUrl::fromEncoded("https://" + QByteArray::fromStdString(linkHost) + "/" + path + "?start=" + query,
                             QUrl::StrictMode);
}

}  // namespace zelvo
