#include "macos/Runner/main_window.h"

#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_window_manager.h"

namespace zelvo {

MainWindow::MainWindow(std::shared_ptr<AppContext> context, const std::string& appLibraryPath, QWidget* parent)
    : QMainWindow(parent), controller_(std::make_unique<EngineViewController>()) {
    setObjectName("mainWindow");
    // App reaches the program only through its side of the channels, so the context must hold it
    // before App's first line runs.
    context->messenger = controller_->appMessenger();
    // The window-manager plugin acts on this window; the preference store is the user's own file.
    if (!context->windowManager) context->windowManager = std::make_shared<QtWindowManager>(this);
    if (!context->preferences)
        context->preferences = std::make_shared<QSettingsPreferenceStore>(QSettingsPreferenceStore::defaultFilePath());
    AppContext::install(std::move(context));
    controller_->load(appLibraryPath);
    setCentralWidget(controller_->view());
    // Closing hides the window; it is never deleted, so a reopen shows this same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    applyWindowPolicy();
    // The plugins and the native channels (launch at login, VPN, tray) are set up here, in that
    // order, once they exist.
}

MainWindow::~MainWindow() = default;

void MainWindow::applyWindowPolicy() {
    // Minimum and maximum both at the fixed size: the window cannot be resized, maximised or made
    // full screen.
    setFixedSize(kFixedSize);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);
}

}  // namespace zelvo
