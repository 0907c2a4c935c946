// The entry point the program finds by name after loading libApp.so.
#include "engine/host/app_entry.h"

#include <QPointer>

#include "app/shell/frame/app_main.h"
#include "app/shell/frame/app_settings.h"
#include "app/shell/frame/root_view.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"

extern "C" __attribute__((visibility("default"))) QWidget* zelvo_app_main(const ZelvoAppEntryArgs* args) {
    if (!args || args->abiVersion != ZELVO_APP_ENTRY_ABI_VERSION) {
        zelvo::Log::error("App", "entry called with an unknown argument layout");
        return nullptr;
    }
    // The settings file is checked whole before anything starts: a refused value ends the start-up
    // here (the program then exits), never at first use in a half-started app.
    if (zelvo::AppContext::isInstalled()) {
        try {
            zelvo::loadAppSettings(zelvo::AppContext::current());
        } catch (...) {
            zelvo::Log::failure("App", "🚨 Start-up failed:", std::current_exception());
            return nullptr;
        }
    }
    auto* root = new zelvo::RootView;
    // The start-up runs on the event loop; the root view shows the app frame once it is done.
    zelvo::AppMainHost host;
    if (zelvo::AppContext::isInstalled()) {
        host.windowManager = zelvo::AppContext::current().windowManager;
        host.scheduler = zelvo::AppContext::current().scheduler;
    }
    host.runApp = [root = QPointer<zelvo::RootView>(root)](QWidget* app) {
        if (!root) {
            delete app;
            return;
        }
        root->run(app);
    };
    zelvo::spawn(zelvo::appMain(std::move(host)), "main");
    return root;
}
