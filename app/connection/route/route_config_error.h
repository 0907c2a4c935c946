// The backend answered a route configuration request without a usable configuration. The message is
// already the user's text in the current language, and it is also the error's text form, so code
// that matches on the text (the plans sheet opens on "Choose a subscription plan.") sees it.
#pragma once

#include <QString>

#include <optional>
#include <string_view>

#include "app/shell/l10n/app_localizations.h"
#include "engine/core/errors.h"

namespace zelvo {

class RouteConfigException : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "RouteConfigException"; }
    std::string textForm() const override { return message(); }
};

// The route table: server id required, server not found, subscription required, and the
// configuration being unavailable; none for other codes.
std::optional<QString> routeConfigErrorTextForCode(const AppLocalizations& texts, std::string_view code);

// The user text for an unusable answer: its code (or the code of its known server message) through
// the common table and then the route table; "Could not prepare the connection." otherwise.
QString prepareConnectionErrorMessage(std::string_view errorCode, std::string_view message,
                                      const AppLocalizations& texts);
QString prepareConnectionErrorMessage(std::string_view errorCode, std::string_view message);

}  // namespace zelvo
