// The settings page of the running app: the process-wide settings store, appearance controller,
// diagnostics service (the report and, through it, the bug reports), support contacts and launch-at-
// login facility, the platform's link opener and the app's scheduler. What the page opens beyond
// itself comes from the frame's hooks: the support chat, the profile (with its request), and the
// devices panel embedded in the page.
#pragma once

#include <functional>
#include <memory>

#include "app/shell/tray/desktop_tray_menu.h"
#include "app/support/settings/settings_screen_state.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class SignedInAccountSecurity;

struct SettingsPageHooks {
    std::function<QWidget*()> buildSupportChatPage;
    std::function<QWidget*(ProfileRequest)> buildProfilePage;
    // Empty: the page's own empty devices slot.
    std::function<QWidget*(SettingsDevicesPanelActions, QWidget* parent)> buildDevicesPanel;
};

SettingsScreenDependencies defaultSettingsScreenDependencies(std::shared_ptr<Scheduler> scheduler, SettingsPageHooks hooks);

// A SettingsPage over defaultSettingsScreenDependencies.
QWidget* buildSettingsPage(std::shared_ptr<Scheduler> scheduler, SettingsPageHooks hooks);

// What the settings page opens in the signed-in app: the support chat while an account is signed in;
// for both profile requests the account security page until a profile screen exists (nothing while
// signed out); the page's own devices slot until the devices panel exists.
SettingsPageHooks settingsPageHooks(std::shared_ptr<SignedInAccountSecurity> security);

// The status-bar menu's pages: Settings and Support both open the settings page, signed in or not;
// the account-security entry opens what `security` gives for it.
std::function<QWidget*(DesktopTrayMenuAction)> trayPageBuilder(std::shared_ptr<Scheduler> scheduler,
                                                               std::shared_ptr<SignedInAccountSecurity> security);

}  // namespace zelvo
