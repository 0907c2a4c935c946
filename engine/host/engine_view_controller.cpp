/*
 * Loads the App library at run time and puts the root widget it returns inside the engine view.
 * The constructor first creates both channel sides, then the registry on the program's side, then
 * an empty view with a margin-free layout. A load passes App's side and the program arguments to
 * the entry point, and only a non-null root marks App as loaded.
 */
#include "engine/host/engine_view_controller.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/channels/engine_messenger.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/host/app_entry.h"

namespace zelvo {
namespace {
constexpr const char* kTag = "EngineViewController";

std::string lastLoaderError() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}
}  // namespace

EngineViewController::EngineViewController()
    : messengers_(std::make_unique<EngineMessenger>()),
      registry_(std::make_unique<PluginRegistry>(messengers_->hostSide())),
      view_(new QWidget) {
    view_->setObjectName("engineView");
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
}

// view_ is a QPointer, so it reads null if a parent has already deleted the widget, and deleting
// null does nothing.
EngineViewController::~EngineViewController() { delete view_.data(); }

std::string EngineViewController::defaultLibraryPath() {
    return (QCoreApplication::applicationDirPath() + "/libApp.so").toStdString();
}

std::shared_ptr<BinaryMessenger> EngineViewController::messenger() const { return messengers_->hostSide(); }

std::shared_ptr<BinaryMessenger> EngineViewController::appMessenger() const { return messengers_->appSide(); }

void EngineViewController::load(const std::string& libraryPath) {
    if (appRoot_) throw StateError("App is already loaded");
    if (!view_) throw StateError("the engine view is gone");

    // Local symbols: App's own symbols never override the program's. Never closed, since App's code
    // (its widgets' virtual tables, its singletons) must outlive every object it made.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw StateError("cannot load App from " + libraryPath + ": " + lastLoaderError());
    // Clears any older loader message, so that text read after a failed lookup belongs to that
    // lookup.
    dlerror();
    auto entry = reinterpret_cast<ZelvoAppMainFunction>(dlsym(library, ZELVO_APP_ENTRY_SYMBOL));
    if (!entry) {
        // Copied before dlclose, which may replace the loader's message.
        const std::string error = lastLoaderError();
        dlclose(library);
        throw StateError(libraryPath + " has no entry point " + ZELVO_APP_ENTRY_SYMBOL + ": " + error);
    }

    arguments_.clear();
    argv_.clear();
    for (const QString& argument : QCoreApplication::arguments()) arguments_.push_back(argument.toStdString());
    // Pointers are taken only once arguments_ is full: growth could move the strings and leave
    // earlier pointers dangling.
    for (auto& argument : arguments_) argv_.push_back(argument.data());
    // Ends the array as main's argv does; argc leaves it out, so two arguments give argc 2 and
    // three entries.
    argv_.push_back(nullptr);
    const ZelvoAppEntryArgs args{ZELVO_APP_ENTRY_ABI_VERSION, messengers_->appSide().get(),
                                 static_cast<int>(arguments_.size()), argv_.data()};
    QWidget* root = entry(&args);
    if (!root) throw StateError("App's entry point returned no root view");
    appRoot_ = root;
    // The layout reparents the root to view_, so deleting the view deletes the root too.
    view_->layout()->addWidget(root);
    Log::info(kTag, "App loaded from " + libraryPath);
}

}  // namespace zelvo
