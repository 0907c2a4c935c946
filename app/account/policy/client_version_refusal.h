// What a caller shows when a feature check answers false: the policy's own message when it has one,
// else "This version is no longer supported. Update Zelvo VPN to continue." in the texts' language.
#pragma once

#include <QString>

#include "app/account/policy/client_version_policy_state.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

// The localised sentence alone.
QString clientVersionRefusalText(const AppLocalizations& texts);

// state.displayMessage() when not empty, else clientVersionRefusalText.
QString clientVersionRefusalMessage(const ClientVersionPolicyState& state, const AppLocalizations& texts);

}  // namespace zelvo
