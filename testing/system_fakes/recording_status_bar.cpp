/*
 * Keeps one event log shared by the bar and its items, so creations, menu openings and removals
 * stand in call order. Removed items stay in the list, only marked, so the count of items made
 * never drops.
 */
#include "testing/system_fakes/recording_status_bar.h"

namespace zelvo::system {
namespace {
// Whole lengths lose their decimals: -2.0 gives "-2", while 1.5 gives "1.500000".
std::string number(double value) {
    const auto whole = static_cast<long long>(value);
    return whole == value ? std::to_string(whole) : std::to_string(value);
}
}  // namespace

RecordingStatusItem::RecordingStatusItem(double length, bool withButton,
                                         std::shared_ptr<std::vector<std::string>> events)
    : StatusItem(length), events_(std::move(events)) {
    if (!withButton) return;
    button_ = std::make_unique<StatusBarButton>();
    button_->setFrame(QRectF(0, 0, StatusBar::kThickness, StatusBar::kThickness));
    adoptButton(*button_);
}

void RecordingStatusItem::openMenu(StatusMenu& menu) {
    events_->push_back("openMenu(" + std::to_string(menu.numberOfItems()) + ")");
    ++openings_;
    // Holds the owning pointer, not the reference passed in, so the open menu stays alive if the
    // item is given another.
    opened_ = this->menu();
}

void RecordingStatusItem::selectOpenMenuItem(int index) {
    // Emptied first, so a menu opened by the entry's action is not wiped; the local pointer keeps
    // this one alive through choose().
    auto menu = std::exchange(opened_, nullptr);
    if (!menu) return;
    menu->close();
    menu->choose(index);
}

void RecordingStatusItem::dismissOpenMenu() {
    auto menu = std::exchange(opened_, nullptr);
    if (menu) menu->close();
}

std::shared_ptr<StatusItem> RecordingStatusBar::statusItem(double length) {
    events_->push_back("statusItem(" + number(length) + ")");
    auto item = std::make_shared<RecordingStatusItem>(length, giveButtons, events_);
    items_.push_back(item);
    return item;
}

void RecordingStatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    events_->push_back("removeStatusItem");
    for (auto& made : items_)
        if (made == item) made->markRemoved();
}

std::shared_ptr<RecordingStatusItem> RecordingStatusBar::currentItem() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (!(*it)->removed()) return *it;
    return nullptr;
}

}  // namespace zelvo::system
