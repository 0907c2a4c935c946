/*
 * Loads App from a shared library, hosts its root widget under the controller's view and passes
 * messages between App and the program. A controller loads once: a failed attempt leaves it
 * unloaded, and a second load() after a success is refused. The view, the registry and both
 * messengers are usable before load().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "engine/core/errors.h"
#include "engine/host/engine_view_controller.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::spinUntil;

// The path starts at the test program's own directory, so the working directory does not matter.
std::string libraryBesideTests(const char* name) {
    return (QCoreApplication::applicationDirPath() + "/" + name).toStdString();
}

TEST(EngineViewControllerTest, LoadsTheBuiltAppAndHostsItsRootView) {
    EngineViewController controller;
    EXPECT_EQ(EngineViewController::defaultLibraryPath(), libraryBesideTests("libApp.so"));
    ASSERT_FALSE(controller.isLoaded());
    controller.load();
    ASSERT_TRUE(controller.isLoaded());

    QWidget* root = controller.appRootView();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parentWidget(), controller.view());
    QStringList texts;
    // Finding the title among the labels shows that the entry point built real content and not
    // just an empty widget.
    for (auto* label : root->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Zelvo VPN")) << texts.join(", ").toStdString();

    EXPECT_THROW(controller.load(), StateError);
}

TEST(EngineViewControllerTest, AMissingLibraryOrEntryPointIsAClearError) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {libraryBesideTests("libNoSuchApp.so"), "cannot load App from " + libraryBesideTests("libNoSuchApp.so") + ": "},
        // A real library without the entry point.
        {libraryBesideTests("libengine.so"), libraryBesideTests("libengine.so") + " has no entry point zelvo_app_main: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EngineViewController controller;
        try {
            controller.load(c.path);
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            const std::string text = e.textForm();
            // rfind() from position 0 can match only at the start, so this is a prefix test. The
            // loader's text after the prefix differs between systems, so the next check asks only
            // that there is some.
            EXPECT_EQ(text.rfind("Bad state: " + c.expected, 0), 0u) << text;
            EXPECT_GT(text.size(), ("Bad state: " + c.expected).size()) << "carries the loader's own text";
        }
        EXPECT_FALSE(controller.isLoaded());
    }
}

TEST(EngineViewControllerTest, PluginsRegisterOnTheProgramSideOfAppsChannels) {
    EngineViewController controller;
    PluginRegistrar& registrar = controller.registry().registrarForPlugin("TimezonePlugin");
    EXPECT_EQ(registrar.messenger(), controller.messenger());

    ByteBuffer received;
    registrar.messenger()->setMessageHandler("local_time_zone", [&](const ByteBuffer& message, BinaryReply reply) {
        received = message;
        reply(ByteBuffer{9});
    });
    ByteBuffer answer;
    // App's end sends and the handler on the program's end answers. The reply may need the event
    // loop to arrive, so the test spins until answer is filled; received and answer are captured
    // by reference and must live that long.
    controller.appMessenger()->send("local_time_zone", ByteBuffer{1, 2}, [&](ByteBuffer reply) { answer = reply; });
    ASSERT_TRUE(spinUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(received, (ByteBuffer{1, 2}));
    EXPECT_EQ(answer, ByteBuffer{9});
}

TEST(EngineViewControllerTest, TheViewGoesWithTheControllerUnlessTheWindowTookItFirst) {
    // A QPointer becomes null when its widget is deleted, so the deletion can be checked without
    // touching freed memory.
    QPointer<QWidget> view;
    {
        EngineViewController controller;
        view = controller.view();
    }
    EXPECT_FALSE(view);

    auto window = std::make_unique<QWidget>();
    {
        EngineViewController controller;
        // The view now has a Qt parent that deletes it as well. The controller is destroyed at the
        // end of this block, after the window, and has to notice that the view is already gone.
        controller.view()->setParent(window.get());
        window.reset();  // the window deletes the view; the controller must not delete it again
    }
    // Getting here is the check: a second delete of the view would be undefined behaviour,
    // typically a crash.
    SUCCEED();
}

}  // namespace
}  // namespace zelvo
