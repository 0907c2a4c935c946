// The signed-in program as it starts: App's start-up with a stored session against the demo data of
// the fake backend, in a window. Every page it builds after the start (the home screen with its
// routing card opened in each mode, the profile with its sections, the settings with the devices card
// and support) shows every text it has, with no language change on the way.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPicture>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/devices/devices_panel.h"
#include "app/api/session/token_store.h"
#include "app/billing/profile/profile_screen.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/ui/apps_and_websites_card.h"
#include "app/connection/home/ui/connect_button.h"
#include "app/connection/home/ui/home_page.h"
#include "app/shell/frame/app_main.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/ui/clamped_text.h"
#include "app/support/settings/settings_screen.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/navigator.h"
#include "plugins/local_cloud_core_plugin.h"
#include "plugins/recording_analytics_plugin.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/app/shell/frame/program_context.h"
#include "tests/support/event_loop.h"
#include "tests/support/virtual_time.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// Where `w` sits: its name (or class) and those of the named widgets above it.
QString placeOf(const QWidget* w, const QWidget* top) {
    QStringList names;
    for (const QWidget* at = w; at && at != top; at = at->parentWidget()) {
        if (!at->objectName().isEmpty()) names.prepend(at->objectName());
        else if (at == w) names.prepend(at->metaObject()->className());
    }
    return names.join(" / ");
}

// The texts shown empty under `top`: labels without a picture, clamped texts, and buttons without an
// icon or a name (a switch, named by the row it sits in, and the connect button's glyph say what they
// are by themselves).
QStringList emptyTexts(const QWidget* top) {
    QStringList empty;
    for (const QLabel* label : top->findChildren<QLabel*>())
        if (label->isVisibleTo(top) && label->text().isEmpty() && label->pixmap().isNull() && !label->movie() &&
            label->picture().isNull())
            empty << placeOf(label, top);
    for (const ClampedText* text : top->findChildren<ClampedText*>())
        if (text->isVisibleTo(top) && text->text().isEmpty()) empty << placeOf(text, top);
    for (const QAbstractButton* button : top->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(top) && button->text().isEmpty() && button->icon().isNull() &&
            button->accessibleName().isEmpty() &&
            !button->isCheckable() && !qobject_cast<const ConnectButton*>(button))
            empty << placeOf(button, top);
    return empty;
}

class SignedInTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The program writes its status-bar icon to the temporary folder: this test's own.
        savedTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        testing::installDemoBackendData(backend);
        testing::installProgramContext(dir, scheduler, messenger, backend.port());
        AppContext& context = AppContext::current();
        context.windowManager = windowManager;
        context.analytics = std::make_shared<RecordingAnalyticsPlugin>();
        context.cloudCore = std::make_shared<LocalCloudCorePlugin>();
        // A session kept from the last run: the program starts signed in.
        for (const auto& [key, value] : {std::pair{kAccessTokenKey, testing::kDemoAccessToken},
                                         std::pair{kRefreshTokenKey, testing::kDemoRefreshToken},
                                         std::pair{kUserIdKey, testing::kDemoUserId}})
            testing::runTask(context.secureStore->write(key, value));
        SettingsStore::setInstanceForTesting(std::make_unique<SettingsStore>(context.preferences));
        AppearanceController::setInstanceForTesting(std::make_unique<AppearanceController>(
            SettingsStore::instance(), [] { return std::vector<std::string>{"en-US"}; }));
    }
    void TearDown() override {
        window.reset();
        testing::drainEvents();
        Singletons::resetAll();
        AppContext::uninstall();
        if (savedTmpDir.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", savedTmpDir);
    }
    // Moves virtual time in small steps, delivering events, until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        return testing::advanceUntil(*scheduler, done, limit, 20ms);
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // App's start-up run as the program runs it, its root view in the program's window.
    ZelvoVpnApp* start() {
        window = std::make_unique<QWidget>();
        window->resize(530, 810);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        ZelvoVpnApp* app = nullptr;
        testing::runTask(appMain({windowManager, scheduler, [&](QWidget* root) {
                                      app = qobject_cast<ZelvoVpnApp*>(root);
                                      layout->addWidget(root);
                                  }}));
        window->show();
        return app;
    }

    QTemporaryDir dir;
    QByteArray savedTmpDir;
    testing::FakeBackend backend;
    EngineMessenger messenger;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<RecordingWindowManager> windowManager = std::make_shared<RecordingWindowManager>();
    std::unique_ptr<QWidget> window;
};

TEST_F(SignedInTextsTest, EveryPageBuiltAfterTheStartShowsAllItsTexts) {
    ZelvoVpnApp* app = start();
    ASSERT_NE(app, nullptr);
    Navigator* navigator = app->navigator();
    HomePage* home = nullptr;
    ASSERT_TRUE(run([&] {
        home = window->findChild<HomePage*>();
        return home && home->isVisible() && !home->state().serversLoading();
    }));
    EXPECT_EQ(emptyTexts(window.get()).join("\n").toStdString(), "") << "home";

    // The routing card with both sections open, in each mode of the per-app switch.
    auto* card = home->findChild<AppsAndWebsitesCard*>();
    ASSERT_NE(card, nullptr);
    click(card->directSection()->header());
    click(card->appSection()->header());
    ASSERT_TRUE(run([&] { return card->appSection()->openness() == 1.0 && card->directSection()->openness() == 1.0; }));
    click(card->perAppRow());
    ASSERT_TRUE(run([&] { return home->state().routing().appBypassMode == AppBypassMode::bypassSelected; }));
    EXPECT_EQ(emptyTexts(window.get()).join("\n").toStdString(), "") << "routing card, everything except the selected apps";
    click(card->vpnOnlyOption());
    ASSERT_TRUE(run([&] { return home->state().routing().appBypassMode == AppBypassMode::vpnOnlySelected; }));
    EXPECT_EQ(emptyTexts(window.get()).join("\n").toStdString(), "") << "routing card, only the selected apps";

    // The profile, once its sections are in.
    click(home->findChild<QToolButton*>("profileButton"));
    ASSERT_TRUE(run([&] {
        auto* page = qobject_cast<ProfilePage*>(navigator->currentPage());
        return page && page->isVisible() && page->findChild<QWidget*>("profile_balance") &&
               page->findChild<QWidget*>("profile_balance")->isVisible();
    }));
    EXPECT_EQ(emptyTexts(window.get()).join("\n").toStdString(), "") << "profile";
    ASSERT_TRUE(navigator->pop());

    // The settings, with the devices card and support.
    click(home->findChild<QToolButton*>("settingsButton"));
    ASSERT_TRUE(run([&] {
        auto* page = qobject_cast<SettingsPage*>(navigator->currentPage());
        return page && page->isVisible() && page->findChild<QWidget*>("settings_support_card");
    }));
    QWidget* settings = navigator->currentPage();
    ASSERT_TRUE(run([&] { return settings->findChild<DevicesPanel*>() && settings->findChild<DevicesPanel*>()->isVisible(); }));
    EXPECT_EQ(emptyTexts(window.get()).join("\n").toStdString(), "") << "settings";
}

}  // namespace
}  // namespace zelvo
