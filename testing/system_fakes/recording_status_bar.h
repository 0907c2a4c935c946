// A status bar for tests: it records what the program asks of it ("statusItem(-2)",
// "removeStatusItem", "openMenu(3)") and lets the test play the user (mouse-ups on the button,
// choosing an entry of the open menu, dismissing it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "macos/system/status_bar/status_bar.h"

namespace zelvo::system {

class RecordingStatusItem : public StatusItem {
public:
    RecordingStatusItem(double length, bool withButton, std::shared_ptr<std::vector<std::string>> events);

    StatusBarButton* button() override { return button_.get(); }
    bool removed() const { return removed_; }
    void markRemoved() { removed_ = true; }

    // The menu the system shows right now, or null.
    std::shared_ptr<StatusMenu> openedMenu() const { return opened_; }
    int menuOpenings() const { return openings_; }
    // The user picks entry `index` of the open menu: the menu closes, then the entry's action runs.
    void selectOpenMenuItem(int index);
    // The user closes the open menu without choosing.
    void dismissOpenMenu();

protected:
    void openMenu(StatusMenu& menu) override;

private:
    std::unique_ptr<StatusBarButton> button_;
    std::shared_ptr<std::vector<std::string>> events_;
    std::shared_ptr<StatusMenu> opened_;
    int openings_ = 0;
    bool removed_ = false;
};

class RecordingStatusBar : public StatusBar {
public:
    // False: the items come without a button, as on a desktop without a tray host.
    bool giveButtons = true;

    std::shared_ptr<StatusItem> statusItem(double length) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;

    const std::vector<std::string>& events() const { return *events_; }
    void clearEvents() { events_->clear(); }
    // The newest item that was not removed, or null.
    std::shared_ptr<RecordingStatusItem> currentItem() const;
    int itemsMade() const { return static_cast<int>(items_.size()); }

private:
    std::shared_ptr<std::vector<std::string>> events_ = std::make_shared<std::vector<std::string>>();
    std::vector<std::shared_ptr<RecordingStatusItem>> items_;
};

}  // namespace zelvo::system
