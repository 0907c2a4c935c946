// The screenshot gallery: every screen of the app, in each of its states, in English and Arabic.
//
// A screen adds itself with one file in tests/gallery/screens/:
//
//   const GalleryRegistration kFoo{{"foo", {"empty", "loaded"}, [](const std::string& state,
//                                                                  GalleryEnvironment& env) -> QWidget* {
//       auto* view = new FooView(...);          // dependencies built from `env`
//       if (state == "loaded") ...;             // put the view into the state
//       return env.inFrame(view);               // or a frame of its own (the root view)
//   }}};
//
// `bash scripts/screenshots` renders them into docs/screens/ (<screen>-<state>.<language>.png) and
// writes docs/screens/README.md.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/shell/l10n/app_locale.h"
#include "engine/async/broadcast_stream.h"
#include "engine/channels/engine_messenger.h"

class QWidget;

namespace zelvo {

class AppearanceController;
class LaunchAtStartup;
class QSettingsPreferenceStore;
class VirtualScheduler;

// What a screen is built from: fresh settings with the language chosen, the app context, a virtual
// clock (nothing scheduled runs by itself), no program window. One per rendered picture.
class GalleryEnvironment {
public:
    explicit GalleryEnvironment(AppLanguage language);
    ~GalleryEnvironment();
    GalleryEnvironment(const GalleryEnvironment&) = delete;
    GalleryEnvironment& operator=(const GalleryEnvironment&) = delete;

    AppLanguage language() const { return language_; }
    AppearanceController& appearance();
    std::shared_ptr<VirtualScheduler> scheduler() const { return scheduler_; }
    BroadcastStream<bool>& connectionStates() { return connectionStates_; }
    // The root frame's dependencies.
    ZelvoVpnAppDependencies frameDependencies();
    // Puts `view` in a frame as the app's: theme, texts of the language, direction.
    QWidget* inFrame(QWidget* view);

private:
    AppLanguage language_;
    QTemporaryDir dir_;
    std::shared_ptr<QSettingsPreferenceStore> preferences_;
    std::shared_ptr<VirtualScheduler> scheduler_;
    EngineMessenger messenger_;
    BroadcastStream<bool> connectionStates_;
};

struct GalleryScreen {
    std::string name;
    std::vector<std::string> states;
    // The top-level widget of `state`; the gallery owns it and gives it the main window's size.
    std::function<QWidget*(const std::string& state, GalleryEnvironment& environment)> build;
};

const std::vector<GalleryScreen>& galleryScreens();

struct GalleryRegistration {
    explicit GalleryRegistration(GalleryScreen screen);
};

}  // namespace zelvo
