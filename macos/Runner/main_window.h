// The one window of the program. It hosts App's view and keeps one fixed size; closing it only hides
// it, so the same window comes back on reopen.
#pragma once

#include <memory>
#include <string>

#include <QMainWindow>
#include <QSize>

#include "engine/core/app_context.h"
#include "engine/host/engine_view_controller.h"

namespace zelvo {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kFixedSize{530, 810};

    // The native start-up: creates the engine view controller, gives App's side of its channels to
    // `context` and installs that context, loads App from `appLibraryPath` and hosts App's view.
    // The window is not shown: App shows it once it has applied its own window options.
    // StateError when App cannot be loaded.
    explicit MainWindow(std::shared_ptr<AppContext> context,
                        const std::string& appLibraryPath = EngineViewController::defaultLibraryPath(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    EngineViewController& engineViewController() { return *controller_; }

private:
    void applyWindowPolicy();

    std::unique_ptr<EngineViewController> controller_;
};

}  // namespace zelvo
