/*
 * Turns App's calls on the tray channel into changes of one status item, its button and its menu,
 * and sends chosen actions back. Calls arrive through the handler that setup installs and are
 * dispatched by handle; those that need the status item go through prepareStatusItem first, which
 * creates it when there is none. A new menu is only stored in menu_. A click attaches it to the
 * status item and opens it, and menuDidClose detaches it again. Callbacks given to the button, the
 * menu entries and the channel hold a QPointer to the manager, so they do nothing once it is gone.
 */
#include "macos/Runner/tray/tray_manager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include "contracts/tray_channel_contract.h"
#include "engine/channels/channel_arguments.h"
#include "engine/channels/standard_message_codec.h"
#include "macos/Runner/app/app_delegate.h"
#include "macos/system/services/system_services.h"

namespace zelvo {
namespace {

using system::StatusBarButton;
using system::StatusBarImage;
using system::StatusMenu;
using system::StatusMenuItem;

// Both buttons count, on release, so a left and a right click lead to the same statusItemClicked.
constexpr int kButtonActions = StatusBarButton::leftMouseUp | StatusBarButton::rightMouseUp;

namespace contract = contracts::tray_channel;
namespace tray_method = contract::method;
namespace entry_key = contract::entry;

// The application's main window, or else the first plain top-level window.
QWidget* applicationWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowType() == Qt::Window) return widget;
    return nullptr;
}

}  // namespace

std::unique_ptr<TrayManager> TrayManager::createDefault(AppContext&) {
    return std::make_unique<TrayManager>(system::SystemServices::installed()->statusBar);
}

TrayManager::TrayManager(std::shared_ptr<system::StatusBar> statusBar)
    : statusBar_(std::move(statusBar)), menu_(std::make_shared<StatusMenu>()) {}

TrayManager::~TrayManager() {
    // The handler, the menu's delegate and the attached menu are let go here, because the
    // channel's messenger and the status bar are shared objects that can outlive the manager. The
    // menu's delegate is a plain pointer to this object and would dangle.
    if (methodChannel_) methodChannel_->setMethodCallHandler({});
    menu_->setDelegate(nullptr);
    if (statusItem_) statusItem_->setMenu(nullptr);
}

// Held in a QPointer, so a delegate that is destroyed first reads as null and the window calls
// fall back to applicationWindow.
void TrayManager::setApplicationDelegate(AppDelegate* delegate) { delegate_ = delegate; }

void TrayManager::setup(std::shared_ptr<BinaryMessenger> messenger) {
    // The check of isSetup_ sits inside the body rather than before the thread test. Two set-ups
    // queued from other threads therefore run one after the other, and the second finds the flag
    // set and returns. The messenger is captured by value to stay alive until a queued body runs.
    auto body = [self = QPointer<TrayManager>(this), messenger] {
        if (!self || self->isSetup_) return;
        self->methodChannel_.emplace(kChannelName, messenger);
        self->isSetup_ = true;
        self->prepareStatusItem();
        // No icon path is given, so the button starts with the fallback glyph until App names an
        // icon.
        self->configureButton(std::nullopt, std::string(kDefaultToolTip));
        self->methodChannel_->setMethodCallHandler(
            [weak = QPointer<TrayManager>(self.data())](const MethodCall& call, std::shared_ptr<MethodResult> result) {
                // Re-queued so that calls are handled one at a time, in arrival order, on the main
                // thread, whichever thread delivered them. A manager that is gone drops the result,
                // which answers not-implemented.
                if (!weak) return;
                QMetaObject::invokeMethod(
                    weak.data(), [weak, call, result] {
                        if (weak) weak->handle(call, result);
                    },
                    Qt::QueuedConnection);
            });
    };
    // On the main thread the set-up is complete when setup returns. From another thread it is only
    // queued, and isSetup stays false until the event loop has run it.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        body();
    else
        QMetaObject::invokeMethod(this, body, Qt::QueuedConnection);
}

void TrayManager::handle(const MethodCall& call, const std::shared_ptr<MethodResult>& result) {
    const std::string& method = call.method;
    if (method == tray_method::kInitializeTray) {
        initializeTray(call.arguments);
        result->success();
    } else if (method == tray_method::kSetMenu) {
        if (setMenu(call.arguments))
            result->success();
        else
            result->error("INVALID_ARGS", "Missing entries");
    } else if (method == tray_method::kSetTrayIcon) {
        const auto iconPath = ChannelArguments(call.arguments).textValue(contract::arg::kIconPath);
        if (!iconPath) {
            result->error("INVALID_ARGS", "Missing iconPath");
            return;
        }
        prepareStatusItem();
        configureButton(iconPath, std::nullopt);
        // The answer is true even when the path gives no image: configureButton then shows the
        // fallback glyph.
        result->success(true);
    } else if (method == tray_method::kShowWindow) {
        showMainWindow();
        result->success();
    } else if (method == tray_method::kHideWindow) {
        hideMainWindow();
        result->success();
    } else if (method == tray_method::kDestroyTray) {
        destroyTray();
        result->success();
    } else if (method == tray_method::kGetTrayDebugState) {
        result->success(trayDebugState());
    } else {
        result->notImplemented();
    }
}

void TrayManager::initializeTray(const EncodableValue& arguments) {
    // A missing argument and one of another type count alike: nothing.
    const ChannelArguments args(arguments);
    const auto toolTip = args.textValue(contract::arg::kToolTip);
    const auto iconPath = args.textValue(contract::arg::kIconPath);
    // The order matters: configureButton returns at once when there is no status item, as at a
    // first call or after destroyTray.
    prepareStatusItem();
    configureButton(iconPath, toolTip);
    // App asks for the debug state right after and logs it: one line for the event, in the log.
}

// Works in two passes. The first checks the shape of the whole list, so a refused call leaves the
// present menu untouched. The second builds a new menu and skips single entries it cannot use:
// those without a type, of an unknown type, or actions without an id. Three entries of which one
// action has an empty id thus give a menu of two, and the call still succeeds.
bool TrayManager::setMenu(const EncodableValue& arguments) {
    const EncodableList* entries = ChannelArguments(arguments).list(contract::arg::kEntries);
    if (!entries) return false;
    // One element that is not a map with text keys refuses the whole list.
    for (const EncodableValue& entry : *entries)
        if (!ChannelArguments::textKeyed(entry).present()) return false;

    auto menu = std::make_shared<StatusMenu>();
    // Each entry carries its own enabled state, which the menu must not work out for itself.
    menu->setAutoenablesItems(false);
    menu->setDelegate(this);
    for (const EncodableValue& entryValue : *entries) {
        const ChannelArguments entry = ChannelArguments::textKeyed(entryValue);
        const std::string* type = entry.text(entry_key::kType);
        if (!type) continue;
        const std::string title = entry.textValue(entry_key::kTitle).value_or("");
        const std::optional<bool> enabled = entry.boolean(entry_key::kEnabled);
        const auto toolTip = entry.textValue(entry_key::kToolTip);
        if (*type == entry_key::kTypeSeparator) {
            menu->addItem(StatusMenuItem::separator());
        } else if (*type == entry_key::kTypeLabel) {
            StatusMenuItem item(title);
            // A label is greyed out unless App says otherwise; an action below has the opposite
            // default.
            item.setEnabled(enabled.value_or(false));
            item.setToolTip(toolTip);
            menu->addItem(std::move(item));
        } else if (*type == entry_key::kTypeAction) {
            const auto action = entry.textValue(entry_key::kAction);
            if (!action || action->empty()) continue;
            StatusMenuItem item(title);
            item.setEnabled(enabled.value_or(true));
            // The id travels with the entry: menuItemSelected reads it back from here to tell App
            // what was chosen.
            item.setRepresentedObject(*action);
            item.setToolTip(toolTip);
            item.setAction([weak = QPointer<TrayManager>(this)](StatusMenuItem& chosen) {
                if (weak) weak->menuItemSelected(chosen);
            });
            menu->addItem(std::move(item));
        }
    }
    // The old menu may still be held elsewhere, for instance by the status item while it is open.
    // Without its delegate, its closing no longer reaches menuDidClose and cannot detach the new
    // menu.
    menu_->setDelegate(nullptr);
    menu_ = std::move(menu);
    prepareStatusItem();
    // prepareStatusItem has just made sure that statusItem_ is set. The old menu is detached, and
    // the new one is attached at the next click.
    statusItem_->setMenu(nullptr);
    return true;
}

void TrayManager::destroyTray() {
    // Without a status item only the entries are cleared, so a repeated call does no harm. The
    // channel and isSetup_ stay as they are, and a later call that needs the tray creates a new
    // status item.
    if (statusItem_) {
        statusItem_->setMenu(nullptr);
        statusBar_->removeStatusItem(statusItem_);
        statusItem_.reset();
    }
    // The menu object stays; only its entries go.
    menu_->removeAllItems();
}

EncodableMap TrayManager::trayDebugState() const {
    EncodableMap state;
    StatusBarButton* button = statusItem_ ? statusItem_->button() : nullptr;
    state.set("hasStatusItem", statusItem_ != nullptr);
    // Depends on the status item alone: an item without a button reports its own length here,
    // while the button's values below are zero, false or empty.
    state.set("length", statusItem_ ? EncodableValue(statusItem_->length()) : EncodableValue(std::int32_t{0}));
    state.set("hasButton", button != nullptr);
    if (button) {
        state.set("buttonFrameWidth", button->frame().width());
        state.set("buttonFrameHeight", button->frame().height());
        state.set("hasImage", button->image().has_value());
        state.set("imagePosition", static_cast<std::int32_t>(button->imagePosition()));
        state.set("title", button->title());
    } else {
        state.set("buttonFrameWidth", std::int32_t{0});
        state.set("buttonFrameHeight", std::int32_t{0});
        state.set("hasImage", false);
        state.set("imagePosition", std::int32_t{0});
        state.set("title", "");
    }
    state.set("menuItems", static_cast<std::int32_t>(menu_->numberOfItems()));
    return state;
}

void TrayManager::prepareStatusItem() {
    // An existing item is reused, so callers may come here as often as they like without adding a
    // second icon to the bar.
    if (!statusItem_) statusItem_ = statusBar_->statusItem(kVisibleItemLength);
    statusItem_->setLength(kVisibleItemLength);
    if (StatusBarButton* button = statusItem_->button())
        button->setAction([weak = QPointer<TrayManager>(this)] {
            if (weak) weak->statusItemClicked();
        }, kButtonActions);
}

void TrayManager::configureButton(const std::optional<std::string>& iconPath,
                                  const std::optional<std::string>& toolTip) {
    StatusBarButton* button = statusItem_ ? statusItem_->button() : nullptr;
    if (!button) return;
    // A missing path and a path that cannot be loaded end alike, with the fallback glyph. A loaded
    // image is shown at 18 x 18 points in its own colours, since it is not marked as a template.
    std::optional<QImage> loaded = iconPath ? loadImage(*iconPath) : std::nullopt;
    StatusBarImage image = loaded ? StatusBarImage{*loaded, QSizeF(kIconPoints, kIconPoints), false}
                                  : fallbackTemplateImage(fallbackGlyph_);
    button->setImage(std::move(image));
    button->setImagePosition(StatusBarButton::kImageOnly);
    button->setImageScaling(StatusBarButton::kScaleProportionallyDown);
    button->setTitle("");
    statusItem_->setLength(kVisibleItemLength);
    button->setToolTip(toolTip);
    button->setAction([weak = QPointer<TrayManager>(this)] {
        if (weak) weak->statusItemClicked();
    }, kButtonActions);
}

std::optional<QImage> TrayManager::loadImage(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (QFileInfo(file).isFile()) {
        QImage image(file);
        // The file exists but cannot be decoded; the search ends here and does not go on to the
        // resources folder.
        if (image.isNull()) return std::nullopt;
        return image;
    }
    // The bundle's resources are one flat folder beside the program: a name with a folder in it is
    // not one of them.
    if (!file.isEmpty() && !file.contains('/')) {
        // For "icon.png" this is resources/icon.png beside the program. A name such as
        // "a/icon.png" is tried only as a path, above.
        const QString resource = QCoreApplication::applicationDirPath() + "/resources/" + file;
        if (QFileInfo(resource).isFile()) {
            QImage image(resource);
            if (image.isNull()) return std::nullopt;
            return image;
        }
    }
    return std::nullopt;
}

StatusBarImage TrayManager::fallbackTemplateImage(const std::string& glyph) {
    QImage pixels(static_cast<int>(kIconPoints), static_cast<int>(kIconPoints), QImage::Format_ARGB32_Premultiplied);
    // Transparent ground with black strokes: the system takes only the shape from a template image
    // and colours it to suit the bar.
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = QString::fromStdString(glyph);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    // The rectangle is exactly as large as the text, so its position does the centring and the
    // alignment adds nothing. A glyph 10 wide and 16 high starts at x = (18 - 10) * 0.5 = 4 and y
    // = (18 - 16) * 0.5 = 1.
    painter.drawText(QRectF((kIconPoints - w) * 0.5, (kIconPoints - h) * 0.5, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return StatusBarImage{pixels, QSizeF(kIconPoints, kIconPoints), true};
}

void TrayManager::statusItemClicked() {
    // An empty menu is not opened, so a click does nothing before App has sent entries and after
    // destroyTray.
    if (!statusItem_ || menu_->numberOfItems() == 0) return;
    StatusBarButton* button = statusItem_->button();
    if (!button) return;
    // The menu must be attached before the click is repeated, because the repeated click is what
    // opens it. menuDidClose then detaches it, so that the next click comes here again and shows
    // whatever menu_ holds by then.
    statusItem_->setMenu(menu_);
    button->performClick();
}

void TrayManager::menuDidClose(StatusMenu&) {
    if (statusItem_) statusItem_->setMenu(nullptr);
}

void TrayManager::menuItemSelected(const StatusMenuItem& item) {
    const auto& id = item.representedObject();
    // Entries without an id have nothing to report, and without a channel there is nowhere to send
    // it.
    if (!id || !methodChannel_) return;
    // Sent without waiting; whatever App answers is ignored.
    const ByteBuffer message = StandardMessageCodec::encodeMethodCall(MethodCall{tray_method::kTrayActionSelected, EncodableValue(*id)});
    methodChannel_->messenger()->send(kChannelName, message, [](ByteBuffer) {});
}

void TrayManager::showMainWindow() {
    // The fallback below also runs when the delegate is set but finds no window and answers false.
    if (delegate_ && delegate_->showMainWindow()) return;
    QWidget* window = applicationWindow();
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void TrayManager::hideMainWindow() {
    if (delegate_) {
        if (QWidget* window = delegate_->resolveMainWindow()) window->hide();
        // Unlike showing, hiding does not fall back: once a delegate is set, no other window is
        // hidden even if it resolves none.
        return;
    }
    if (QWidget* window = applicationWindow()) window->hide();
}

}  // namespace zelvo
