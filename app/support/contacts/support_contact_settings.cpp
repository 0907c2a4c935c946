/*
 * Pairs each support contact setting with its default and a check, and reads the settings back
 * into one struct. The checks throw FormatError naming the rejected value and return quietly
 * otherwise. The keys in definitions() and from() must stay the same, and both take their defaults
 * from the struct's initial values.
 */
#include "app/support/contacts/support_contact_settings.h"

#include <QUrl>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Both sides of the '@' must hold something: "a@b" passes, "@b" and "a@" fail. White space and the
// URL separators ? & # / are refused as well.
void checkMailbox(const std::string& value) {
    const auto at = value.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == value.size() || value.find_first_of(" \t\r\n?&#/") != std::string::npos)
        throw FormatError("not a mailbox: " + value);
}

void checkHttpsLink(const std::string& value) {
    const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) throw FormatError("not an https link: " + value);
}

// The value is put into a link and must come back as exactly its host, so "t.me:443" and "t.me/x",
// whose host is "t.me", fail. QUrl lowercases the host, hence toLowerAscii(). An empty value would
// equal an empty host and is refused separately.
void checkHost(const std::string& value) {
    const QUrl probe(QString::fromStdString("https://" + value + "/"), QUrl::StrictMode);
    if (value.empty() || !probe.isValid() || probe.host().toStdString() != toLowerAscii(value))
        throw FormatError("not a host name: " + value);
}

void checkUserName(const std::string& value) {
    if (value.empty() || value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                             std::string::npos)
        throw FormatError("not a user name: " + value);
}

}  // namespace

const SettingDefinitions& SupportContactSettings::definitions() {
    // Declared before the list, which reads its defaults from it; both are built once, on the
    // first call.
    static const SupportContactSettings defaults;
    static const SettingDefinitions list = {
        {"support_mailbox", defaults.supportMailbox, SettingKind::text, false, checkMailbox},
        {"support_mailbox_ru", defaults.supportMailboxRu, SettingKind::text, false, checkMailbox},
        {"cooperation_mailbox", defaults.cooperationMailbox, SettingKind::text, false, checkMailbox},
        {"cooperation_mailbox_ru", defaults.cooperationMailboxRu, SettingKind::text, false, checkMailbox},
        {"news_channel_link", defaults.newsChannelLink, SettingKind::text, false, checkHttpsLink},
        {"support_bot_username", defaults.supportBotUsername, SettingKind::text, false, checkUserName},
        {"support_bot_link", defaults.supportBotLink, SettingKind::text, false, checkHttpsLink},
        {"telegram_link_host", defaults.telegramLinkHost, SettingKind::text, false, checkHost},
    };
    return list;
}

SupportContactSettings SupportContactSettings::from(const RuntimeSettings& settings) {
    SupportContactSettings out;
    // One key stands for the whole group, which definitions() lists together.
    if (!settings.isDefined("support_mailbox")) return out;
    out.supportMailbox = settings.value("support_mailbox");
    out.supportMailboxRu = settings.value("support_mailbox_ru");
    out.cooperationMailbox = settings.value("cooperation_mailbox");
    out.cooperationMailboxRu = settings.value("cooperation_mailbox_ru");
    out.newsChannelLink = settings.value("news_channel_link");
    out.supportBotUsername = settings.value("support_bot_username");
    out.supportBotLink = settings.value("support_bot_link");
    out.telegramLinkHost = settings.value("telegram_link_host");
    return out;
}

}  // namespace zelvo
