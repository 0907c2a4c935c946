// The one window of the program. Its start-up builds the engine view controller, fixes the window,
// registers the plugins, sets up the native channels (launch at login, VPN, tray, in that order) and
// loads App into it. Closing it only hides it, so the same window comes back on reopen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QSize>

#include "engine/channels/binary_messenger.h"
#include "engine/core/app_context.h"
#include "engine/host/engine_view_controller.h"
#include "macos/system/services/system_services.h"

namespace zelvo {

// The set-ups of the native channels on the program's side of the messenger. Tests wrap them to watch
// the order.
struct NativeChannels {
    using SetUp = std::function<void(const std::shared_ptr<BinaryMessenger>& messenger)>;
    SetUp launchAtStartup;
    SetUp vpn;
    SetUp tray;

    // The installed system services' login item, VpnChannel::shared and TrayManager::shared.
    static NativeChannels standard();
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kFixedSize{530, 810};

    // The native start-up. `context` gets App's side of the channels and, where it has none, the
    // plugins' services; it is installed before the channels are set up and App is loaded from
    // `appLibraryPath`. The window is not shown: App shows it once it has applied its own window
    // options. StateError when App cannot be loaded.
    // `services` are the system services the program was launched with; the plugins get theirs from
    // them.
    MainWindow(std::shared_ptr<AppContext> context, std::shared_ptr<system::SystemServices> services,
                        const std::string& appLibraryPath = EngineViewController::defaultLibraryPath(),
                        NativeChannels channels = NativeChannels::standard(), QWidget* parent = nullptr);
    ~MainWindow() override;

    EngineViewController& engineViewController() { return *controller_; }

    // Min and max size 530 x 810, no zoom or full screen; a window larger in either dimension gets
    // 530 x 810 and is centred on its screen, a smaller one keeps its size and place.
    static void applyZelvoWindowPolicy(QWidget& window);

public slots:
    // The full-screen command has no effect.
    void toggleFullScreen() {}

private:
    std::unique_ptr<EngineViewController> controller_;
};

}  // namespace zelvo
