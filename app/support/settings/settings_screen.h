// The settings screen: a header with a back button and "Settings", then one scrolling column (at
// most 900 wide, centred): the App card (language, launch at login, auto-recovery, leak protection),
// the devices panel, the support card with the contacts panel, and the report card with "Report a
// bug" and "Send report to support". While a debug report runs, its progress overlay covers the
// whole screen. The screen owns its SettingsScreenState and starts loadPreferences when made.
//
//   SettingsScreen  the widgets over the state, redrawn at each change of the state and each
//                   language change of the frame (which also moves the support information to the
//                   new language);
//   SettingsPage    the screen as a page on a navigator (its back button pops the page).
//
// Object names for tests: "settings_back", "settings_language", "settings_launch_switch",
// "settings_launch_busy", "settings_reconnect_switch", "settings_leak_switch", "settings_devices",
// "settings_support_card", "settings_report_bug", "settings_send_report", "settings_report_overlay"
// (inside: "report_stage", "report_progress", "report_percent", "report_cancel").
#pragma once

#include <memory>

#include "app/shell/ui/screen_view.h"
#include "app/support/settings/settings_screen_state.h"
#include "engine/ui/page.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace zelvo {

class BusyIndicator;
class LanguagePicker;
class ReportProgressOverlay;
class SettingsRow;
class SettingsSectionCard;
class SettingsSwitch;
class SupportContactsPanel;

class SettingsScreen : public ScreenView {
    Q_OBJECT
public:
    explicit SettingsScreen(SettingsScreenDependencies dependencies, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    SettingsScreenState& state() { return *state_; }
    ReportProgressOverlay* reportOverlay() const { return overlay_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The widget in the devices panel's place.
    QWidget* devicesPanel() const { return devices_; }

signals:
    // The header's back button: whoever shows the screen closes it.
    void closeRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;
    // A screen pushed under the frame after the frame's last language change draws itself when shown.
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void render(const AppLocalizations& texts);

    std::unique_ptr<SettingsScreenState> state_;
    QPushButton* back_;
    QLabel* title_;
    QScrollArea* scroll_;
    SettingsSectionCard* appCard_;
    SettingsRow* languageRow_;
    LanguagePicker* languagePicker_;
    SettingsRow* launchRow_;
    SettingsSwitch* launchSwitch_;
    BusyIndicator* launchBusy_;
    SettingsRow* reconnectRow_;
    SettingsSwitch* reconnectSwitch_;
    SettingsRow* leakRow_;
    SettingsSwitch* leakSwitch_;
    QWidget* devices_;
    SettingsSectionCard* supportCard_;
    SupportContactsPanel* supportPanel_;
    SettingsSectionCard* reportCard_;
    QLabel* reportText_;
    QLabel* bugHint_;
    QPushButton* reportBug_;
    BusyIndicator* reportBugBusy_;
    QPushButton* sendReport_;
    ReportProgressOverlay* overlay_;
};

class SettingsPage : public Page {
    Q_OBJECT
public:
    explicit SettingsPage(SettingsScreenDependencies dependencies, QWidget* parent = nullptr);
    SettingsScreen& screen() { return *screen_; }
    // Pops the page from its navigator, or ends its result when it is on none.
    void close();

private:
    SettingsScreen* screen_;
};

}  // namespace zelvo
