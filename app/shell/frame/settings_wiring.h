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

// The devices panel over the process-wide account and payments stores, opening the real payment sheet
// (`scheduler` empty: the context's).
QWidget* buildDevicesPanel(SettingsDevicesPanelActions actions, QWidget* parent, std::shared_ptr<Scheduler> scheduler);

// What the settings page opens in the signed-in app: the support chat while an account is signed in;
// the profile page with its account security or its top-up opening on arrival (nothing while signed
// out; `scheduler` empty: the context's); the devices panel while an account is signed in, else the
// page's own empty devices slot.
SettingsPageHooks settingsPageHooks(std::shared_ptr<SignedInAccountSecurity> security,
                                    std::shared_ptr<Scheduler> scheduler = nullptr);

// The status-bar menu's pages: Settings and Support both open the settings page, signed in or not;
// the profile, top-up and account-security entries open the profile page (the last two with the top-up
// or the account security opening on arrival); any other entry what `security` gives for it.
std::function<QWidget*(DesktopTrayMenuAction)> trayPageBuilder(std::shared_ptr<Scheduler> scheduler,
                                                               std::shared_ptr<SignedInAccountSecurity> security);

}  // namespace zelvo
