// The program's start and its answers to the system: it builds the main window (which loads App),
// sets the VPN and tray channels up a second time once launching finished, keeps running when the
// window is closed and shows the window again on reopen (a second launch of the program).
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "engine/host/engine_view_controller.h"
#include "macos/Runner/app/main_window.h"
#include "macos/system/core/system_log.h"
#include "macos/system/services/system_services.h"

namespace zelvo {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `services`: the system services to run on; none builds this machine's at launch.
    explicit AppDelegate(std::string appLibraryPath = EngineViewController::defaultLibraryPath(),
                         NativeChannels channels = NativeChannels::standard(),
                         std::shared_ptr<system::SystemServices> services = nullptr, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the AppContext, the system services (installed for the process-wide channels) and the
    // main window, then finishes launching. Errors (a bad settings
    // file, App missing) propagate: the program cannot run without App.
    void launch();
    // Caches the main window and sets the VPN and tray channels up again on its engine's messenger.
    void applicationDidFinishLaunching();
    // Closing the last window never ends the program.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // Shows the main window whatever the flag says; always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationSupportsSecureRestorableState() const { return true; }
    // Brings the main window to the front; false (and an error line) when there is none.
    bool showMainWindow();
    // The cached main window; else the active window; else the first MainWindow (or window hosting
    // an engine view) among the top-level windows. Null when there is none.
    QWidget* resolveMainWindow();

    MainWindow* mainWindow() const { return window_.get(); }

private:
    system::SystemLog logger_;
    std::string appLibraryPath_;
    NativeChannels channels_;
    std::shared_ptr<system::SystemServices> services_;
    std::unique_ptr<MainWindow> window_;
    QPointer<QWidget> mainAppWindow_;
};

}  // namespace zelvo
