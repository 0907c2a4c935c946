// The title shown for a location: the country's name in the current language for DE, GB (or UK), FR
// and RU; for other codes the location's own name, else its code.
#pragma once

#include <QString>

#include "app/connection/locations/server_entry.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

QString locationTitle(const ServerEntry& entry, const AppLocalizations& texts);

}  // namespace zelvo
