/*
 * Holds what a button shows and routes clicks to its action or to the item's attached menu. The
 * setters of visible properties store the value before they notify, so the change handler reads
 * the new one.
 */
#include "macos/system/status_bar/status_bar.h"

namespace zelvo::system {

void StatusBarButton::setImage(std::optional<StatusBarImage> image) {
    image_ = std::move(image);
    notify();
}

void StatusBarButton::setImagePosition(int position) {
    imagePosition_ = position;
    notify();
}

void StatusBarButton::setImageScaling(int scaling) {
    imageScaling_ = scaling;
    notify();
}

void StatusBarButton::setTitle(std::string title) {
    title_ = std::move(title);
    notify();
}

void StatusBarButton::setToolTip(std::optional<std::string> text) {
    toolTip_ = std::move(text);
    notify();
}

void StatusBarButton::setAction(Action action, int mask) {
    action_ = std::move(action);
    mask_ = mask;
}

void StatusBarButton::mouseUp(MouseUp which) {
    // The mask is a set of bits: with the default 1 a rightMouseUp (2) gives 0 and is dropped,
    // with 3 both pass.
    if (!(mask_ & which) || !action_) return;
    // The action may replace itself: run a copy.
    Action action = action_;
    action();
}

void StatusBarButton::performClick() {
    if (opensMenu_ && opensMenu_()) return;
    if (!action_) return;
    Action action = action_;
    action();
}

void StatusItem::adoptButton(StatusBarButton& button) {
    // The menu is looked up at each click, so setMenu() needs no new wiring. Returning false lets
    // performClick() go on to the action.
    button.setClickHandler([this] {
        auto attached = menu();
        if (!attached) return false;
        openMenu(*attached);
        return true;
    });
}

}  // namespace zelvo::system
