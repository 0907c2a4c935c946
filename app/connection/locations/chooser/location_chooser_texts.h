// Texts of the location card and chooser, and the mode label of a location.
#pragma once

#include <QString>

#include "app/connection/locations/server_entry.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

// From the entry's mode, trimmed and upper-cased: "ZELVO_5G" is "Zelvo 5G" in every language,
// "GAMING" the Gaming text, anything else the Standard text.
QString locationModeLabel(const ServerEntry& entry, const AppLocalizations& texts);

QString chooseLocationTitle(const AppLocalizations& texts);
QString chooseCountrySubtitle(const AppLocalizations& texts);
QString locationsUnavailableText(const AppLocalizations& texts);
QString gamingModeText(const AppLocalizations& texts);
QString zelvo5gModeText();
QString notConnectableText(const AppLocalizations& texts);

// The entry's mode as it is matched: trimmed, upper case.
std::string normalisedMode(const ServerEntry& entry);

}  // namespace zelvo
