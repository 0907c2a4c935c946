#include "macos/Runner/app/main_window.h"

#include <QCoreApplication>
#include <QScreen>

#include "engine/host/plugin_registry.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/secure_store.h"
#include "engine/platform/url_opener.h"
#include "engine/platform/window_manager.h"
#include "macos/Runner/login/launch_at_startup_channel.h"
#include "macos/Runner/app/register_generated_plugins.h"
#include "macos/Runner/tray/tray_manager.h"
#include "macos/Runner/vpn/vpn_channel.h"
#include "macos/system/services/system_services.h"

namespace zelvo {

NativeChannels NativeChannels::standard() {
    NativeChannels channels;
    channels.launchAtStartup = [](const std::shared_ptr<BinaryMessenger>& messenger) {
        LaunchAtStartupChannel::setup(messenger, system::SystemServices::installed()->loginItem);
    };
    channels.vpn = [](const std::shared_ptr<BinaryMessenger>& messenger) { VpnChannel::shared().setup(messenger); };
    channels.tray = [](const std::shared_ptr<BinaryMessenger>& messenger) { TrayManager::shared().setup(messenger); };
    return channels;
}

MainWindow::MainWindow(std::shared_ptr<AppContext> context, std::shared_ptr<system::SystemServices> services,
                       const std::string& appLibraryPath, NativeChannels channels, QWidget* parent)
    : QMainWindow(parent), controller_(std::make_unique<EngineViewController>()) {
    setObjectName("mainWindow");
    const QRect frame = geometry();
    setCentralWidget(controller_->view());
    setGeometry(frame);
    // Closing hides the window; it is never deleted, so a reopen shows this same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    applyZelvoWindowPolicy(*this);

    PluginRegistry& registry = controller_->registry();
    registerGeneratedPlugins(registry, this, *services);
    // App reaches the program only through its side of the channels and the services in its context,
    // so the context holds them before App's first line runs.
    AppContext::install(AppContext::assemble(std::move(context), registry, controller_->appMessenger()));

    const auto messenger = controller_->messenger();
    if (channels.launchAtStartup) channels.launchAtStartup(messenger);
    if (channels.vpn) channels.vpn(messenger);
    if (channels.tray) channels.tray(messenger);

    // App's messages are queued, so the channels above are in place before its first call arrives.
    controller_->load(appLibraryPath);
}

MainWindow::~MainWindow() = default;

void MainWindow::applyZelvoWindowPolicy(QWidget& window) {
    const QRect frame = window.frameGeometry();
    window.setMinimumSize(kFixedSize);
    window.setMaximumSize(kFixedSize);
    window.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window.setWindowFlag(Qt::WindowFullscreenButtonHint, false);
    if (frame.width() > kFixedSize.width() || frame.height() > kFixedSize.height()) {
        window.resize(kFixedSize);
        if (const QScreen* screen = window.screen()) {
            QRect placed(QPoint(0, 0), window.frameGeometry().size());
            placed.moveCenter(screen->availableGeometry().center());
            window.move(placed.topLeft());
        }
    }
}

}  // namespace zelvo
