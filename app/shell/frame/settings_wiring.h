// The settings page of the running app: the process-wide settings store, appearance controller,
// diagnostics service (the report and, through it, the bug reports), support contacts and launch-at-
// login facility, the platform's link opener and the app's scheduler. What the page opens beyond
// itself comes from the frame's hooks: the support chat, the profile (with its request), and the
// devices panel embedded in the page.
#pragma once

#include <functional>
#include <memory>

#include "app/support/settings/settings_screen_state.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

struct SettingsPageHooks {
    std::function<QWidget*()> buildSupportChatPage;
    std::function<QWidget*(ProfileRequest)> buildProfilePage;
    // Empty: the page's own empty devices slot.
    std::function<QWidget*(SettingsDevicesPanelActions, QWidget* parent)> buildDevicesPanel;
};

SettingsScreenDependencies defaultSettingsScreenDependencies(std::shared_ptr<Scheduler> scheduler, SettingsPageHooks hooks);

// A SettingsPage over defaultSettingsScreenDependencies.
QWidget* buildSettingsPage(std::shared_ptr<Scheduler> scheduler, SettingsPageHooks hooks);

}  // namespace zelvo
