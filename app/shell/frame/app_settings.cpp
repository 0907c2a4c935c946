/*
 * Appends each subsystem's setting definitions to one list and loads the run-time settings which
 * that list describes into the context. A subsystem's settings are known to the load only if its
 * definitions are appended in appSettingDefinitions().
 */
#include "app/shell/frame/app_settings.h"

#include "app/api/transport/api_connection.h"
#include "app/billing/payment_sheet/payment_links.h"
#include "app/connection/engine/ip_echo_probe.h"
#include "app/connection/tunnel/tunnel_settings.h"
#include "app/shell/services/update/update_sources.h"
#include "app/support/chat/support_chat_socket.h"
#include "app/support/contacts/support_contact_settings.h"
#include "engine/core/app_context.h"

namespace zelvo {

SettingDefinitions appSettingDefinitions() {
    SettingDefinitions definitions;
    appendSettingDefinitions(definitions, apiSettingDefinitions());
    appendSettingDefinitions(definitions, TunnelSettings::definitions());
    appendSettingDefinitions(definitions, IpEchoProbe::settingDefinitions());
    appendSettingDefinitions(definitions, UpdateSources::settingDefinitions());
    appendSettingDefinitions(definitions, SupportContactSettings::definitions());
    appendSettingDefinitions(definitions, supportChatSettingDefinitions());
    appendSettingDefinitions(definitions, TelegramLinkSettings::definitions());
    return definitions;
}

// The list is built and the load is complete before the assignment, so an exception from either
// leaves the settings already held in `context` as they were.
void loadAppSettings(AppContext& context) { context.settings = RuntimeSettings::fromEnvironment(appSettingDefinitions()); }

}  // namespace zelvo
