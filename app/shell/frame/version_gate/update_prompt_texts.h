// The texts of the update prompts: the policy's own title and body when it sends them, else the
// mode's sentence in the catalogue's language, or the fixed English one where no catalogue is at hand.
#pragma once

#include <QString>

#include "app/account/policy/client_version_policy_state.h"

namespace zelvo {

class AppLocalizations;

// The policy's trimmed title, else by mode (soft update, update required, blocked); empty otherwise.
QString updatePromptTitle(const ClientVersionPolicyState& state, const AppLocalizations* texts);
// The policy's trimmed body, else by mode; empty otherwise.
QString updatePromptText(const ClientVersionPolicyState& state, const AppLocalizations* texts);

// Action labels: the badge's button, the screen's button, and the screen's text actions.
QString badgeUpdateLabel(const AppLocalizations* texts);
QString screenUpdateLabel(const AppLocalizations* texts);
QString supportLabel(const AppLocalizations* texts);
QString sendDiagnosticsLabel(const AppLocalizations* texts);
QString logOutLabel(const AppLocalizations* texts);
// The snack bars after sending diagnostics.
QString diagnosticsSentText(const AppLocalizations* texts);
QString diagnosticsFailedText(const AppLocalizations* texts);

}  // namespace zelvo
