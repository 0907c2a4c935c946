// The texts of the apps-and-websites card and of its notices, in the language of a texts object.
#pragma once

#include <QString>

#include <cstddef>

namespace zelvo {
// Declared only, since a reference needs no more. The source file includes the full header, so
// users of these texts do not depend on it through this one.
class AppLocalizations;
}

namespace zelvo::routing_texts {

// Each function returns a QString of its own, which does not follow a later language change; call
// again with the new texts.
QString cardTitle(const AppLocalizations& texts);
QString cardSubtitle(const AppLocalizations& texts);
QString openDirectly(const AppLocalizations& texts);
QString configure(const AppLocalizations& texts);
QString changesAfterDisconnecting(const AppLocalizations& texts);
QString chooseRegion(const AppLocalizations& texts);
// Meant to be followed directly by the region codes, as it ends with its own separator.
QString directPrefix(const AppLocalizations& texts);
// The count comes first in the result, as in "3 domains", and zero is written out as "0 domains".
QString domainsCount(const AppLocalizations& texts, std::size_t count);
QString ipRulesCount(const AppLocalizations& texts, std::size_t count);
QString localServicesProtected(const AppLocalizations& texts);
QString vpnByApp(const AppLocalizations& texts);
QString perAppRouting(const AppLocalizations& texts);
// The pair perAppOff() and perAppOn() explains the switch in its two positions.
QString perAppOff(const AppLocalizations& texts);
QString perAppOn(const AppLocalizations& texts);
QString everythingExceptSelected(const AppLocalizations& texts);
QString onlySelected(const AppLocalizations& texts);
QString hintVpnOnly(const AppLocalizations& texts);
QString hintBypass(const AppLocalizations& texts);
QString chooseApps(const AppLocalizations& texts);
QString appsThroughVpn(const AppLocalizations& texts, std::size_t count);
QString appsOutsideVpn(const AppLocalizations& texts, std::size_t count);
QString modeOnlySelected(const AppLocalizations& texts);
QString modeEverythingExcept(const AppLocalizations& texts);
QString offListKept(const AppLocalizations& texts);
QString couldNotLoadApps(const AppLocalizations& texts);
QString noAppsFound(const AppLocalizations& texts);
// A routing choice that could not be stored.
QString couldNotSaveRouting(const AppLocalizations& texts);

}  // namespace zelvo::routing_texts
