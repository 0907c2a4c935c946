/*
 * Wires the settings page, its devices panel and the tray menu's pages to the process-wide
 * services. settingsPageHooks supplies the builders for what the settings page opens,
 * defaultSettingsScreenDependencies moves them in beside the stores and callbacks, and
 * buildSettingsPage wraps the result in a page. trayPageBuilder sits on top and picks a page for
 * each menu action. The hooks and the tray builder check the sign-in state when a page is asked
 * for, not when they are made.
 */
#include "app/shell/frame/settings_wiring.h"

#include <QCoreApplication>

#include "app/account/devices/devices_panel.h"
#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/billing/payment_sheet/payment_sheet.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/profile_wiring.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/bug_report/probe_service_diagnostics.h"
#include "app/support/chat/ui/support_chat_screen.h"
#include "app/support/contacts/support_contacts_service.h"
#include "app/support/diagnostic_probe_service.h"
#include "app/support/settings/settings_screen.h"
#include "engine/core/app_context.h"
#include "engine/platform/url_opener.h"

namespace zelvo {

SettingsScreenDependencies defaultSettingsScreenDependencies(std::shared_ptr<Scheduler> scheduler, SettingsPageHooks hooks) {
    AppContext& context = AppContext::current();
    SettingsScreenDependencies deps;
    deps.settings = &SettingsStore::instance();
    deps.appearance = &AppearanceController::instance();
    deps.supportContacts = &SupportContactsService::instance();
    DiagnosticProbeService* diagnostics = &DiagnosticProbeService::instance();
    deps.uploadReport = [diagnostics](DiagnosticUploadCallbacks callbacks) {
        return diagnostics->uploadReport(std::move(callbacks));
    };
    // Shared by the submit callback and its copies, so the service lives as long as the last of
    // them.
    auto bugReports = std::make_shared<BugReportService>(ApiClient::instance(), bugReportDiagnosticsOf(*diagnostics));
    deps.submitBugReport = [bugReports](std::string title, std::string description, std::string category) {
        return bugReports->submit(std::move(title), std::move(description), std::move(category));
    };
    // A factory: each call gives the caller a new service of its own over the process-wide
    // facility.
    deps.makeLaunchAtStartup = [] {
        return std::make_unique<LaunchAtStartupService>(LaunchAtStartup::instance(),
                                                        QCoreApplication::applicationName().toStdString(),
                                                        QCoreApplication::applicationFilePath().toStdString());
    };
    // Without a platform opener `openExternal` stays empty.
    if (std::shared_ptr<UrlOpener> opener = context.urlOpener)
        deps.openExternal = [opener](std::string url) { return opener->open(std::move(url)); };
    deps.buildSupportChatPage = std::move(hooks.buildSupportChatPage);
    deps.buildProfilePage = std::move(hooks.buildProfilePage);
    deps.buildDevicesPanel = std::move(hooks.buildDevicesPanel);
    // A scheduler passed in wins over the context's.
    deps.scheduler = scheduler ? std::move(scheduler) : context.scheduler;
    return deps;
}

QWidget* buildSettingsPage(std::shared_ptr<Scheduler> scheduler, SettingsPageHooks hooks) {
    return new SettingsPage(defaultSettingsScreenDependencies(std::move(scheduler), std::move(hooks)));
}

// The context is consulted only when `scheduler` is empty. The two profile actions are moved on to
// the panel, which calls them to leave for the top-up or the security page.
QWidget* buildDevicesPanel(SettingsDevicesPanelActions actions, QWidget* parent, std::shared_ptr<Scheduler> scheduler) {
    DevicesPanelDependencies dependencies{AccountStore::instance(),
                                          PaymentsStore::instance(),
                                          scheduler ? std::move(scheduler) : AppContext::current().scheduler,
                                          showPaymentSheet,
                                          std::move(actions.openProfileWithTopUp),
                                          std::move(actions.openProfileSecurity)};
    return new DevicesPanel(std::make_unique<DevicesPanelState>(std::move(dependencies)), parent);
}

// `security` must not be null: the devices hook dereferences it on each call.
SettingsPageHooks settingsPageHooks(std::shared_ptr<SignedInAccountSecurity> security, std::shared_ptr<Scheduler> scheduler) {
    SettingsPageHooks hooks;
    hooks.buildDevicesPanel = [security, scheduler](SettingsDevicesPanelActions actions, QWidget* parent) -> QWidget* {
        return security->signedIn() ? buildDevicesPanel(std::move(actions), parent, scheduler) : nullptr;
    };
    // Signed in or not: without a session the chat itself says that it needs one.
    hooks.buildSupportChatPage = []() -> QWidget* { return new SupportChatPage(defaultSupportChatDependencies()); };
    hooks.buildProfilePage = [security, scheduler](ProfileRequest request) {
        // Resolved here because buildProfilePage hands its scheduler on as it is, with no fallback
        // to the context.
        std::shared_ptr<Scheduler> timing = scheduler ? scheduler : AppContext::current().scheduler;
        // The request becomes two flags: `topUp` gives true and false, `security` gives false and
        // true, and any other request opens the plain profile.
        return buildProfilePage(security, timing, request == ProfileRequest::topUp, request == ProfileRequest::security);
    };
    return hooks;
}

// The returned function owns copies of both pointers, so the menu can keep it for as long as it
// likes. Each call builds a new page.
std::function<QWidget*(DesktopTrayMenuAction)> trayPageBuilder(std::shared_ptr<Scheduler> scheduler,
                                                               std::shared_ptr<SignedInAccountSecurity> security) {
    return [scheduler, security](DesktopTrayMenuAction action) -> QWidget* {
        if (action == DesktopTrayMenuAction::settings || action == DesktopTrayMenuAction::support)
            return buildSettingsPage(scheduler, settingsPageHooks(security, scheduler));
        // One page serves three entries: `profile` passes false for both flags, `topUp` sets the
        // first and `accountSecurity` the second. The result is null while signed out.
        if (action == DesktopTrayMenuAction::profile || action == DesktopTrayMenuAction::topUp ||
            action == DesktopTrayMenuAction::accountSecurity)
            return buildProfilePage(security, scheduler, action == DesktopTrayMenuAction::topUp,
                                    action == DesktopTrayMenuAction::accountSecurity);
        return security->buildTrayPage(action);
    };
}

}  // namespace zelvo
