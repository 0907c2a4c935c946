// Where support is reached when the backend does not say: run-time settings (defaults below).
//
//   support_mailbox, support_mailbox_ru           the support mailbox; the second for Russian
//   cooperation_mailbox, cooperation_mailbox_ru   the cooperation mailbox; the second for Russian
//   news_channel_link                             the news channel (an https link)
//   support_bot_username, support_bot_link        the support bot's user name and its https link
//   telegram_link_host                            the messenger's public link host, for built bot links
#pragma once

#include <string>

#include "engine/core/settings.h"

namespace zelvo {

struct SupportContactSettings {
    std::string supportMailbox = "support@zelvo.app";
    std::string supportMailboxRu = "support@zelvo.ru";
    std::string cooperationMailbox = "partners@zelvo.app";
    std::string cooperationMailboxRu = "partners@zelvo.ru";
    std::string newsChannelLink = "https://t.me/zelvo_news";
    std::string supportBotUsername = "zelvo_support_bot";
    std::string supportBotLink = "https://t.me/zelvo_support_bot";
    std::string telegramLinkHost = "t.me";

    static const SettingDefinitions& definitions();
    static SupportContactSettings from(const RuntimeSettings& settings);
};

}  // namespace zelvo
