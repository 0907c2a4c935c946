#include "macos/system/status_bar/status_menu.h"

namespace zelvo::system {

StatusMenuItem StatusMenuItem::separator() {
    StatusMenuItem item;
    item.separator_ = true;
    item.enabled_ = false;
    return item;
}

void StatusMenuItem::choose() {
    if (separator_ || !enabled_ || !action_) return;
    // The action may replace the menu that holds this item: run a copy.
    Action action = action_;
    action(*this);
}

void StatusMenu::choose(int index) {
    if (index < 0 || index >= numberOfItems()) return;
    // Copy first: the action may rebuild or empty this menu.
    StatusMenuItem chosen = items_[static_cast<std::size_t>(index)];
    chosen.choose();
}

void StatusMenu::close() {
    if (delegate_) delegate_->menuDidClose(*this);
}

}  // namespace zelvo::system
