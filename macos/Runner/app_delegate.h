// The program's start and its answers to the system: it builds the main window (which loads App),
// keeps running when the window is closed and shows the window again on reopen.
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "engine/host/engine_view_controller.h"
#include "macos/system/system_log.h"

namespace zelvo {

class MainWindow;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(std::string appLibraryPath = EngineViewController::defaultLibraryPath(),
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the AppContext and the main window, then finishes launching. Errors (a bad settings
    // file, App missing) propagate: the program cannot run without App.
    void launch();
    void applicationDidFinishLaunching();
    // Closing the last window never ends the program.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // Shows the main window whatever the flag says; always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Brings the main window to the front; false (and an error line) when there is none.
    bool showMainWindow();
    // The cached main window; else the active window; else the first MainWindow among the
    // top-level windows. Null when there is none.
    QWidget* resolveMainWindow();

    MainWindow* mainWindow() const { return window_.get(); }

private:
    system::SystemLog logger_;
    std::string appLibraryPath_;
    std::unique_ptr<MainWindow> window_;
    QPointer<QWidget> mainAppWindow_;
};

}  // namespace zelvo
