// Hosts App: loads libApp.so, calls its entry point with App's side of the channels and shows the
// root view App returns in view(), which the program's window embeds. Owns both sides of the
// channels and the registry the program's plugins register with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "engine/channels/binary_messenger.h"
#include "engine/host/plugin_registry.h"

class QWidget;

namespace zelvo {

class EngineMessenger;

class EngineViewController {
public:
    EngineViewController();
    ~EngineViewController();
    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    // libApp.so in the program's own folder.
    static std::string defaultLibraryPath();

    // Loads App from `libraryPath` and hosts its root view. The library stays loaded for the life of
    // the process. StateError (with the loader's own text) when the library or its entry point is
    // missing, App returns no view, or App is already loaded.
    void load(const std::string& libraryPath = defaultLibraryPath());
    bool isLoaded() const { return appRoot_ != nullptr; }

    // The widget the window embeds; App's root view is inside it once loaded. The controller deletes
    // it when it goes, unless someone else did first.
    QWidget* view() const { return view_; }
    // App's root view, or null before load.
    QWidget* appRootView() const { return appRoot_; }

    // The program's side of the channels, where native channels and plugins set their handlers.
    std::shared_ptr<BinaryMessenger> messenger() const;
    // App's side of the channels (what App's AppContext holds).
    std::shared_ptr<BinaryMessenger> appMessenger() const;
    PluginRegistry& registry() { return *registry_; }

private:
    std::unique_ptr<EngineMessenger> messengers_;
    std::unique_ptr<PluginRegistry> registry_;
    QPointer<QWidget> view_;
    QPointer<QWidget> appRoot_;
    std::vector<std::string> arguments_;  // storage behind argv_ given to App
    std::vector<char*> argv_;
};

}  // namespace zelvo
