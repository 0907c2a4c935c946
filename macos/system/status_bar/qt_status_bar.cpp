/*
 * Shows a status item as a tray icon and turns tray events back into calls on the button and menu
 * models. A change to the button runs refresh(), which copies its image and tooltip to the tray.
 * An activation becomes a mouse-up, which runs only the button's action; the menu opens through
 * performClick(), whose click handler, set by adoptButton(), reaches openMenu(). Choices in the
 * QMenu and its closing go back to the StatusMenu.
 */
#include "macos/system/status_bar/qt_status_bar.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "engine/core/logger.h"

namespace zelvo::system {
namespace {

constexpr const char* kTag = "StatusBar";

class QtStatusItem : public StatusItem {
public:
    explicit QtStatusItem(double length) : StatusItem(length) {
        // Without a tray both pointers stay null, so button() returns null and openMenu() does
        // nothing.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            Log::warning(kTag, "🔕 No system tray on this desktop: the status item has no button");
            return;
        }
        tray_ = std::make_unique<QSystemTrayIcon>();
        button_ = std::make_unique<StatusBarButton>();
        button_->setFrame(QRectF(0, 0, StatusBar::kThickness, StatusBar::kThickness));
        adoptButton(*button_);
        button_->setChangeHandler([this] { refresh(); });
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (!button_) return;
                             if (reason == QSystemTrayIcon::Trigger) button_->mouseUp(StatusBarButton::leftMouseUp);
                             if (reason == QSystemTrayIcon::Context) button_->mouseUp(StatusBarButton::rightMouseUp);
                         });
        // Shown once the button has its image (refresh): a tray icon shown without one is refused.
    }

    // The menu has no parent to delete it. The QPointer turns null once the menu has deleted
    // itself on closing, so this cannot delete it twice.
    ~QtStatusItem() override { delete qmenu_.data(); }

    StatusBarButton* button() override { return button_.get(); }

    void remove() {
        // The item may outlive its removal; without the flag the next image change would make
        // refresh() show the icon again.
        removed_ = true;
        if (tray_) tray_->hide();
        delete qmenu_.data();
    }

protected:
    void openMenu(StatusMenu& model) override {
        if (!tray_) return;
        delete qmenu_.data();
        auto* menu = new QMenu;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        qmenu_ = menu;
        // The handlers share ownership of the model, so it survives a setMenu() that replaces it
        // while the QMenu is open.
        std::shared_ptr<StatusMenu> keep = this->menu();
        for (int i = 0; i < model.numberOfItems(); ++i) {
            const StatusMenuItem& item = model.item(i);
            if (item.isSeparator()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromStdString(item.title()));
            action->setEnabled(item.isEnabled());
            if (item.toolTip()) action->setToolTip(QString::fromStdString(*item.toolTip()));
            // Separators count in i, which keeps it equal to the model's index: for text,
            // separator, text the last action calls choose(2).
            QObject::connect(action, &QAction::triggered, menu, [keep, i] {
                if (keep) keep->choose(i);
            });
        }
        menu->setToolTipsVisible(true);
        QObject::connect(menu, &QMenu::aboutToHide, menu, [keep] {
            if (keep) keep->close();
        });
        const QRect where = tray_->geometry();
        menu->popup(where.isValid() ? where.bottomLeft() : QCursor::pos());
    }

private:
    void refresh() {
        if (!tray_ || !button_) return;
        const auto& image = button_->image();
        const QIcon icon = image ? QIcon(QPixmap::fromImage(image->pixels)) : QIcon();
        tray_->setIcon(icon);
        tray_->setToolTip(button_->toolTip() ? QString::fromStdString(*button_->toolTip()) : QString());
        tray_->setVisible(!removed_ && !icon.isNull());
        const QRect where = tray_->geometry();
        // Without a valid tray geometry the frame keeps its last value, at first 22 by 22.
        // setFrame() does not notify, so this cannot call refresh() again.
        if (where.isValid()) button_->setFrame(QRectF(0, 0, where.width(), where.height()));
    }

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusBarButton> button_;
    QPointer<QMenu> qmenu_;
    bool removed_ = false;
};

}  // namespace

std::shared_ptr<StatusItem> QtStatusBar::statusItem(double length) { return std::make_shared<QtStatusItem>(length); }

void QtStatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    if (auto* qt = dynamic_cast<QtStatusItem*>(item.get())) qt->remove();
}

}  // namespace zelvo::system
