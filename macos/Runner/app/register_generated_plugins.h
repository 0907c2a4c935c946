// Registers the sixteen platform plugins with the engine's registry, in a fixed order, each under
// its own key. Each plugin publishes its service on its registrar; the program hands the ones App's
// context holds (preferences, secure store, URL opener, window manager) to App.
#pragma once

class QWidget;

namespace zelvo {
namespace system {
struct SystemServices;
}

class PluginRegistry;

// `mainWindow` is the window the window manager and the file dialogs act on; not owned. `services` are
// the system services the program was launched with.
void registerGeneratedPlugins(PluginRegistry& registry, QWidget* mainWindow, const system::SystemServices& services);

}  // namespace zelvo
