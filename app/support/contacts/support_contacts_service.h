// The support information for the settings screen's support card, and the user's personal link to
// the Telegram support bot.
//
// fetchSupportInfo asks the backend without any session or identity: a connection of its own that
// carries only the "x-locale" header, 8 s at most. defaultSupportInfo is what the card shows when that
// fails: built in, Russian for "ru..." codes and English for every other.
#pragma once

#include <memory>
#include <string>

#include <QCoro/QCoroTask>
#include <QUrl>

#include "app/support/contacts/support_contact_settings.h"
#include "app/support/contacts/support_info.h"
#include "engine/core/singleton.h"

namespace zelvo {

class ApiClient;

class SupportContactsService : public Singleton<SupportContactsService> {
public:
    static std::unique_ptr<SupportContactsService> createDefault(AppContext& context);
    SupportContactsService(ApiClient& api, SupportContactSettings settings);

    // The backend's support information in `languageCode`. SupportRequestError with the server's
    // message when it answers `success` false; a transport failure or time-out as it came.
    QCoro::Task<SupportInfo> fetchSupportInfo(std::string languageCode);
    SupportInfo defaultSupportInfo(const std::string& languageCode) const;

    // The link that opens the support bot with the user's link token: the server's own deep link when
    // it is an absolute https or tg link, else https://<telegram_link_host>/<bot>?start=<token>.
    // SupportRequestError for a refusal or when neither can be had; call failures as they came.
    QCoro::Task<QUrl> createTelegramSupportLink();

    const SupportContactSettings& settings() const { return settings_; }

private:
    ApiClient& api_;
    SupportContactSettings settings_;
};

// The link the support bot is opened with when the server gives none that may be opened.
// SupportRequestError "Telegram support bot link is missing" when the user name (its first "@" taken
// off) or the token is empty after trimming.
QUrl buildTelegramSupportLink(const std::string& linkHost, const std::string& botUsername, const std::string& linkToken);

// The server's deep link when it is an absolute https or tg link, else an empty URL.
QUrl acceptedSupportDeepLink(const std::string& botDeepLinkUrl);

}  // namespace zelvo
