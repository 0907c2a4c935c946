// Pages opened again and again from the signed-in home screen, as the program wires them (the fake
// backend with the demo account behind them): a closed page leaves no widget and no object behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <set>
#include <string>

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/home_screen_factory.h"
#include "app/shell/frame/profile_wiring.h"
#include "app/shell/frame/settings_wiring.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/ui/navigator.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/app/shell/frame/program_context.h"
#include "tests/support/event_loop.h"
#include "tests/support/virtual_time.h"
#include "tests/support/live_objects.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using Names = std::multiset<std::string>;

// Whether `names` holds no class more often than `bound` does.
bool noMoreThan(const Names& names, const Names& bound) {
    for (const std::string& name : names)
        if (names.count(name) > bound.count(name)) return false;
    return true;
}

class PageReopenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        testing::installDemoBackendData(backend);
        testing::installProgramContext(dir, scheduler, messenger, backend.port());
        runTask(ApiClient::instance().authenticate(usermanager::AuthenticateRequest()));
        runTask(AccountStore::instance().refreshSession(), 30s);
        security = defaultSignedInAccountSecurity(scheduler);
        home = buildHomeScreen(
            scheduler, nullptr,
            [this](ProfileArrival arrival) {
                return buildProfilePage(security, scheduler, arrival == ProfileArrival::topUp,
                                        arrival == ProfileArrival::security);
            },
            [this] { return buildSettingsPage(scheduler, settingsPageHooks(security, scheduler)); });
        outer = std::make_unique<Navigator>(home);
        applyAppTheme(outer.get());
        AppLocalizations::provide(outer.get(), AppLanguage::en);
        outer->resize(530, 810);
        outer->show();
    }
    void TearDown() override {
        outer.reset();
        testing::drainEvents();
        security.reset();
        Singletons::resetAll();
        AppContext::uninstall();
    }
    // Moves virtual time in small steps, delivering events, until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return testing::advanceUntil(*scheduler, done, limit, 10ms);
    }
    // The button `name` of the page on top, once it is shown.
    template <class Button = QPushButton>
    Button* shownButton(const char* name) {
        Button* button = nullptr;
        run([&] {
            button = outer->currentPage()->findChild<Button*>(name);
            return button && button->isVisible();
        });
        return button;
    }
    // Clicks `name` on the page on top and waits until the navigator's depth is `depth`.
    template <class Button = QPushButton>
    void click(const char* name, int depth) {
        Button* button = shownButton<Button>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(run([&] { return outer->depth() == depth; })) << name;
    }
    // Lets closed pages go (deferred deletes, the work they started) and a moment of virtual time pass.
    void settle() {
        run([] { return false; }, 300ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::drainEvents();
    }

    QTemporaryDir dir;
    testing::FakeBackend backend;
    EngineMessenger messenger;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<SignedInAccountSecurity> security;
    QWidget* home = nullptr;
    std::unique_ptr<Navigator> outer;
};

TEST_F(PageReopenTest, AClosedPageLeavesNoWidgetOrObjectBehind) {
    struct Case {
        const char* name;
        std::function<void()> openAndClose;
    };
    const Case cases[] = {
        {"profile",
         [&] {
             click<QToolButton>("profileButton", 2);
             click("profile_back_button", 1);
         }},
        {"settings",
         [&] {
             click<QToolButton>("settingsButton", 2);
             click("settings_back", 1);
         }},
        {"support chat",
         [&] {
             click<QToolButton>("settingsButton", 2);
             click("support_open_chat", 3);
             click("support_chat_back", 2);
             click("settings_back", 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first openings may set up what lasts (caches, the style's pieces).
        for (int i = 0; i < 2; ++i) c.openAndClose();
        settle();
        const qsizetype widgets = QApplication::allWidgets().size();
        // The toolkit may hold a little of the latest round for a while, so a round's leftovers are
        // the measure: ten more rounds leave no more behind than one.
        const testing::LiveObjects objects;
        c.openAndClose();
        settle();
        const Names afterOne = objects.classNames();
        for (int i = 0; i < 10; ++i) c.openAndClose();
        settle();
        // What the closed pages started may take a while to end on a loaded machine.
        run([&] { return noMoreThan(objects.classNames(), afterOne) && QApplication::allWidgets().size() == widgets; }, 20s);
        EXPECT_EQ(QApplication::allWidgets().size(), widgets);
        const Names afterEleven = objects.classNames();
        EXPECT_TRUE(noMoreThan(afterEleven, afterOne)) << ::testing::PrintToString(afterEleven) << "\nafter one round: "
                                                      << ::testing::PrintToString(afterOne);
    }
}

// The toolkit keeps the scaled copies it paints of an icon under the icon's identity, so a page that
// made its icons afresh at every opening left a new set of copies behind each time.
TEST_F(PageReopenTest, APageOpenedAgainShowsTheSameIcons) {
    const auto iconKey = [&](const char* name) { return shownButton(name)->icon().cacheKey(); };
    click<QToolButton>("profileButton", 2);
    const qint64 update = iconKey("updateButtonAction");
    click("profile_back_button", 1);
    click<QToolButton>("profileButton", 2);
    EXPECT_EQ(iconKey("updateButtonAction"), update);
    click("profile_back_button", 1);

    click<QToolButton>("settingsButton", 2);
    const qint64 settingsBack = iconKey("settings_back");
    click("support_open_chat", 3);
    const qint64 chatBack = iconKey("support_chat_back");
    click("support_chat_back", 2);
    click("settings_back", 1);

    click<QToolButton>("settingsButton", 2);
    EXPECT_EQ(iconKey("settings_back"), settingsBack);
    click("support_open_chat", 3);
    EXPECT_EQ(iconKey("support_chat_back"), chatBack);
    click("support_chat_back", 2);
    click("settings_back", 1);
}

}  // namespace
}  // namespace zelvo
