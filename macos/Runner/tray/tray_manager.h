// The native side of the channel "zelvo_vpn/tray": the program's status item (icon, tooltip) and the
// menu App describes as entries (separators, labels, actions). Choosing an action sends
// "trayActionSelected" with the action id back to App, without waiting. The channel also shows and
// hides the main window.
//
// Everything runs on the main thread: each call is re-queued there and handled in arrival order, and a
// set-up from another thread hops there. The menu is attached to the status item only while it is open,
// so every click reaches the manager first.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include "contracts/tray_channel_contract.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_channel.h"
#include "engine/core/singleton.h"
#include "macos/system/status_bar/status_bar.h"

class QWidget;

namespace zelvo {

class AppDelegate;

class TrayManager : public QObject, public Singleton<TrayManager>, public system::StatusMenuDelegate {
    Q_OBJECT
public:
    static constexpr const char* kChannelName = contracts::tray_channel::kChannel;
    static constexpr const char* kDefaultToolTip = "Zelvo VPN";
    // The system's square length, not a width in points.
    static constexpr double kVisibleItemLength = system::StatusBar::kSquareLength;
    static constexpr double kIconPoints = 18;

    static TrayManager& shared() { return instance(); }
    // On the status bar of the installed system services.
    static std::unique_ptr<TrayManager> createDefault(AppContext& context);

    explicit TrayManager(std::shared_ptr<system::StatusBar> statusBar);
    ~TrayManager() override;

    // Creates the channel on `messenger` (the program's side), the status item with the fallback glyph
    // and the tooltip "Zelvo VPN", and the call handler. A second set-up does nothing.
    void setup(std::shared_ptr<BinaryMessenger> messenger);
    bool isSetup() const { return isSetup_; }

    // Window operations go through this delegate when set (not owned).
    void setApplicationDelegate(AppDelegate* delegate);

    // The nine-key state App logs: doubles from a status item with a button, integer zeros without.
    EncodableMap trayDebugState() const;

    const std::shared_ptr<system::StatusItem>& statusItem() const { return statusItem_; }
    const system::StatusMenu& menu() const { return *menu_; }
    const std::string& fallbackGlyph() const { return fallbackGlyph_; }

    // A file at `path` (relative to the working folder), else a resource of the program's bundle,
    // else nothing: this machine has no named system images. A file that is not an image gives
    // nothing, without trying further.
    static std::optional<QImage> loadImage(const std::string& path);
    // The glyph drawn centred in bold on an 18 x 18 template image.
    static system::StatusBarImage fallbackTemplateImage(const std::string& glyph);

    void menuDidClose(system::StatusMenu& menu) override;

private:
    void handle(const MethodCall& call, const std::shared_ptr<MethodResult>& result);
    void initializeTray(const EncodableValue& arguments);
    bool setMenu(const EncodableValue& arguments);
    void destroyTray();
    void prepareStatusItem();
    void configureButton(const std::optional<std::string>& iconPath, const std::optional<std::string>& toolTip);
    void statusItemClicked();
    void menuItemSelected(const system::StatusMenuItem& item);
    void showMainWindow();
    void hideMainWindow();

    std::shared_ptr<system::StatusBar> statusBar_;
    std::shared_ptr<system::StatusItem> statusItem_;
    std::shared_ptr<system::StatusMenu> menu_;
    std::optional<MethodChannel> methodChannel_;
    bool isSetup_ = false;
    std::string fallbackGlyph_ = "Z";
    QPointer<AppDelegate> delegate_;
};

}  // namespace zelvo
