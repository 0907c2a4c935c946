// The home screen's own texts, in the four languages.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

#include "app/shell/l10n/app_localizations.h"

namespace zelvo::home_texts {

QString locationsLoading(const AppLocalizations& texts);
QString trafficEnded(const AppLocalizations& texts);
QString anotherVpnBlocking(const AppLocalizations& texts);
QString networkUnavailable(const AppLocalizations& texts);
QString couldNotConnect(const AppLocalizations& texts);
QString couldNotDisconnect(const AppLocalizations& texts);
QString couldNotLoadLocations(const AppLocalizations& texts);
QString crashNotice(const AppLocalizations& texts);
QString conflictTitle(const AppLocalizations& texts);
QString conflictOk(const AppLocalizations& texts);
// The dialog's fixed text; it ends with two line feeds, after which the details follow.
QString conflictIntro(const AppLocalizations& texts);
// The conflict report of the given lines.
QString conflictReport(const AppLocalizations& texts, const QStringList& conflicts);
QString restoringIn(const AppLocalizations& texts, std::chrono::seconds delay);
QString couldNotRestore(const AppLocalizations& texts);
QString disconnectToChangeAppRules(const AppLocalizations& texts);

}  // namespace zelvo::home_texts
