// The status item's menu, shaped like the system's menu: items in order (separators, texts,
// actions), a delegate told when the menu closes. The adapter that shows the menu asks the model to
// run a chosen item and to close.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::system {

class StatusMenu;
class StatusMenuItem;

class StatusMenuDelegate {
public:
    virtual ~StatusMenuDelegate() = default;
    virtual void menuDidClose(StatusMenu& menu) = 0;
};

class StatusMenuItem {
public:
    using Action = std::function<void(StatusMenuItem& item)>;

    static StatusMenuItem separator();
    explicit StatusMenuItem(std::string title = {}) : title_(std::move(title)) {}

    bool isSeparator() const { return separator_; }
    const std::string& title() const { return title_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    const std::optional<std::string>& toolTip() const { return toolTip_; }
    void setToolTip(std::optional<std::string> text) { toolTip_ = std::move(text); }
    // What the item stands for; only text is kept.
    const std::optional<std::string>& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::optional<std::string> value) { representedObject_ = std::move(value); }
    bool hasAction() const { return static_cast<bool>(action_); }
    void setAction(Action action) { action_ = std::move(action); }

    // The user chose the item: its action runs when it has one and is enabled.
    void choose();

private:
    bool separator_ = false;
    std::string title_;
    bool enabled_ = true;
    std::optional<std::string> toolTip_;
    std::optional<std::string> representedObject_;
    Action action_;
};

class StatusMenu {
public:
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool on) { autoenables_ = on; }
    // Not owned; the delegate must outlive the menu or be cleared.
    StatusMenuDelegate* delegate() const { return delegate_; }
    void setDelegate(StatusMenuDelegate* delegate) { delegate_ = delegate; }

    void addItem(StatusMenuItem item) { items_.push_back(std::move(item)); }
    void removeAllItems() { items_.clear(); }
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    const std::vector<StatusMenuItem>& items() const { return items_; }
    StatusMenuItem& item(int index) { return items_.at(static_cast<std::size_t>(index)); }

    // For the adapter that shows the menu: the user chose `index` (out of range: nothing), and the
    // menu closed.
    void choose(int index);
    void close();

private:
    bool autoenables_ = true;
    StatusMenuDelegate* delegate_ = nullptr;
    std::vector<StatusMenuItem> items_;
};

}  // namespace zelvo::system
