/*
 * Keeps the list of gallery screens and sets up the surroundings in which a picture is drawn.
 * Static registration objects fill the list; an environment then installs an app context and
 * singletons, and its destructor takes them down so that the next picture starts fresh. That state
 * is process-wide, so two environments must not be alive at once.
 */
#include "tests/gallery/screen_gallery.h"

#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/text_direction.h"
#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_process_runner.h"
#include "tests/support/event_loop.h"

namespace zelvo {

namespace {
// The function-local static is built at first use, so registrations in other source files can run
// in any order during static initialization.
std::vector<GalleryScreen>& registry() {
    static std::vector<GalleryScreen> screens;
    return screens;
}
}  // namespace

const std::vector<GalleryScreen>& galleryScreens() { return registry(); }

GalleryRegistration::GalleryRegistration(GalleryScreen screen) { registry().push_back(std::move(screen)); }

GalleryEnvironment::GalleryEnvironment(AppLanguage language)
    : language_(language), scheduler_(std::make_shared<VirtualScheduler>()) {
    preferences_ = std::make_shared<QSettingsPreferenceStore>(dir_.filePath("preferences.ini"));
    // Stored first, so that the language is in place when the controller preloads below.
    preferences_->setString("locale", languageCode(language));
    auto context = std::make_shared<AppContext>();
    context->preferences = preferences_;
    context->scheduler = scheduler_;
    context->messenger = messenger_.appSide();
    context->clock = scheduler_->clock();
    context->processRunner = std::make_shared<QtProcessRunner>();
    AppContext::install(context);
    // The settings store is replaced before the controller is made, because the controller is
    // given SettingsStore::instance().
    SettingsStore::setInstanceForTesting(std::make_unique<SettingsStore>(preferences_));
    AppearanceController::setInstanceForTesting(std::make_unique<AppearanceController>(
        SettingsStore::instance(), [] { return std::vector<std::string>{"en-US"}; }));
    testing::runTask(AppearanceController::instance().preload());
}

GalleryEnvironment::~GalleryEnvironment() {
    // Events still queued run while the singletons and the context they may use exist.
    testing::drainEvents();
    Singletons::resetAll();
    AppContext::uninstall();
    // An Arabic frame has switched the whole application to right to left, which would carry over
    // into the next picture.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

AppearanceController& GalleryEnvironment::appearance() { return AppearanceController::instance(); }

ZelvoVpnAppDependencies GalleryEnvironment::frameDependencies() {
    ZelvoVpnAppDependencies deps{appearance(), nullptr, scheduler_, connectionStates_, LaunchAtStartup::instance()};
    deps.tray.icon.folder = dir_.path();  // the menu's icon goes to the gallery's own folder
    return deps;
}

QWidget* GalleryEnvironment::inFrame(QWidget* view) {
    auto* frame = new QWidget;
    applyAppTheme(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view joins the frame before the direction is applied, so the switch reaches it as part
    // of the tree; the layout also makes the frame its parent.
    layout->addWidget(view);
    AppLocalizations::provide(frame, language_);
    applyLayoutDirection(frame, language_ == AppLanguage::ar);
    return frame;
}

}  // namespace zelvo
