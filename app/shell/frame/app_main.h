// App's start-up: error hooks, the window, the appearance, analytics, then the root view.
#pragma once

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class QWidget;

namespace zelvo {

class Scheduler;
class WindowManager;

struct AppMainHost {
    std::shared_ptr<WindowManager> windowManager;
    std::shared_ptr<Scheduler> scheduler;
    // Hands the root view to the host, which owns it from then on.
    std::function<void(QWidget* rootView)> runApp;
};

// Logs framework errors and uncaught asynchronous errors ("🚨 Platform Error: ...") without ending
// the process.
void installAppErrorHooks();

// The start-up sequence. A failing step after the error hooks logs "🚨 Fatal error in main: " and
// fails with that error; the root view is then not run.
QCoro::Task<> appMain(AppMainHost host);

}  // namespace zelvo
