// The system status bar, shaped like the system's: it hands out status items; an item has a length,
// maybe a button (image, title, tooltip, frame, an action on chosen mouse-ups) and a menu, which the
// system opens under the item when the button is clicked while the menu is attached. Everything
// runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include "macos/system/status_bar/status_menu.h"

namespace zelvo::system {

struct StatusBarImage {
    QImage pixels;
    QSizeF size;              // in points
    bool isTemplate = false;  // true: the system tints it for light and dark bars
};

class StatusBarButton {
public:
    enum MouseUp { leftMouseUp = 1, rightMouseUp = 2 };
    using Action = std::function<void()>;
    static constexpr int kImageOnly = 1;
    static constexpr int kScaleProportionallyDown = 0;

    const std::optional<StatusBarImage>& image() const { return image_; }
    void setImage(std::optional<StatusBarImage> image);
    int imagePosition() const { return imagePosition_; }
    void setImagePosition(int position);
    int imageScaling() const { return imageScaling_; }
    void setImageScaling(int scaling);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::optional<std::string>& toolTip() const { return toolTip_; }
    void setToolTip(std::optional<std::string> text);
    QRectF frame() const { return frame_; }
    void setFrame(QRectF frame) { frame_ = frame; }

    // The action runs on the mouse-ups in `mask` (a combination of MouseUp).
    void setAction(Action action, int mask);
    int actionMask() const { return mask_; }

    // A mouse button went up over the button.
    void mouseUp(MouseUp which);
    // A click made by the program: opens the item's attached menu, else runs the action.
    void performClick();

    // For the item and its adapter.
    void setClickHandler(std::function<bool()> opensMenu) { opensMenu_ = std::move(opensMenu); }
    void setChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void notify() {
        if (changed_) changed_();
    }

    std::optional<StatusBarImage> image_;
    int imagePosition_ = 0;
    int imageScaling_ = 0;
    std::string title_;
    std::optional<std::string> toolTip_;
    QRectF frame_;
    Action action_;
    int mask_ = leftMouseUp;
    std::function<bool()> opensMenu_;
    std::function<void()> changed_;
};

class StatusItem {
public:
    virtual ~StatusItem() = default;

    double length() const { return length_; }
    virtual void setLength(double length) { length_ = length; }
    // Null when the system gives the item no button.
    virtual StatusBarButton* button() = 0;
    // The attached menu (null: none). While attached, a click on the button opens it.
    std::shared_ptr<StatusMenu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<StatusMenu> menu) { menu_ = std::move(menu); }

protected:
    explicit StatusItem(double length) : length_(length) {}
    // Opens the attached menu under the item (the button was clicked with the menu attached).
    virtual void openMenu(StatusMenu& menu) = 0;
    // Wires a button made by the subclass: a click opens the attached menu when there is one.
    void adoptButton(StatusBarButton& button);

private:
    double length_;
    std::shared_ptr<StatusMenu> menu_;
};

class StatusBar {
public:
    static constexpr double kSquareLength = -2;
    static constexpr double kVariableLength = -1;
    static constexpr double kThickness = 22;

    virtual ~StatusBar() = default;
    virtual std::shared_ptr<StatusItem> statusItem(double length) = 0;
    virtual void removeStatusItem(const std::shared_ptr<StatusItem>& item) = 0;
};

}  // namespace zelvo::system
