// TrayManager over a real channel pair, with the recording status bar in place of the system's.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "macos/Runner/tray/tray_manager.h"
#include "testing/system_fakes/recording_status_bar.h"
#include "tests/support/event_loop.h"

#include <map>
#include <mutex>
#include <thread>

#include "engine/channels/standard_message_codec.h"

namespace zelvo {
namespace {

using system::RecordingStatusBar;
using testing::runTask;

// Drives the tray manager from the app's end of a method channel and checks the result on a
// recording status bar. Requests go through the fixture's call helpers to the manager, which
// changes the status item, its button and its menu; chosen actions come back over the same channel
// and are collected in a list. The fixture sets the manager up before each test, so a status item
// already exists when the body starts. The last test bypasses the channel pair and calls the
// registered handler from a second thread.
EncodableValue entry(std::initializer_list<EncodableMap::Entry> fields) { return EncodableMap(fields); }

class TrayManagerTest : public ::testing::Test {
protected:
    TrayManagerTest() {
        tray->setup(messengers.hostSide());
        // App's side: records every trayActionSelected it gets.
        appChannel.setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            received.push_back(call);
            // An error reply on purpose: sending an action must work whatever the app answers.
            result->error("ignored", "App's answer does not matter");
        });
    }

    EncodableValue call(const std::string& method, EncodableValue arguments = {}) {
        return runTask(appChannel.invokeMethod(method, std::move(arguments)));
    }
    // Turns the expected exception into a value, so a test can look at its code, message and
    // details. If the call succeeds, the test is marked as failed and a placeholder error with the
    // code "none" is returned, which lets the caller run on.
    MethodChannelError callError(const std::string& method, EncodableValue arguments = {}) {
        try {
            call(method, std::move(arguments));
        } catch (const MethodChannelError& e) {
            return e;
        }
        ADD_FAILURE() << method << " did not fail";
        return MethodChannelError("none");
    }
    void setMenu(EncodableList entries) { call("setMenu", EncodableMap{{"entries", std::move(entries)}}); }

    EngineMessenger messengers;
    // Shared with the manager, so a test can inspect what the manager did to the bar. It must be
    // declared before the manager, which is constructed from it.
    std::shared_ptr<RecordingStatusBar> bar = std::make_shared<RecordingStatusBar>();
    std::unique_ptr<TrayManager> tray = std::make_unique<TrayManager>(bar);
    MethodChannel appChannel{TrayManager::kChannelName, messengers.appSide()};
    std::vector<MethodCall> received;
};

TEST_F(TrayManagerTest, SetUpShowsTheGlyphWithTheProductTooltipAndASecondSetUpChangesNothing) {
    ASSERT_TRUE(tray->isSetup());
    auto item = bar->currentItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->length(), -2);
    const auto& image = item->button()->image();
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isTemplate);
    EXPECT_EQ(image->size, QSizeF(18, 18));
    EXPECT_EQ(item->button()->toolTip(), std::optional<std::string>("Zelvo VPN"));

    EngineMessenger other;
    // A different messenger is passed, so a repeated set-up that took effect would show either as
    // a second item or as a handler on the new channel.
    tray->setup(other.hostSide());
    EXPECT_EQ(bar->itemsMade(), 1);
    // The first channel still answers; the second messenger got no handler.
    EXPECT_EQ(call("getTrayDebugState").get("hasStatusItem")->asBool(), true);
    MethodChannel unused(TrayManager::kChannelName, other.appSide());
    EXPECT_THROW(runTask(unused.invokeMethod("getTrayDebugState")), MissingPluginError);
}

TEST_F(TrayManagerTest, DebugStateHasNineKeysWithDoublesAndIntegerZerosAfterDestroy) {
    setMenu({entry({{"type", "label"}, {"title", "Connected"}})});
    EncodableValue state = call("getTrayDebugState");
    ASSERT_EQ(state.asMap()->size(), 9u);
    EXPECT_EQ(state.get("hasStatusItem")->asBool(), true);
    // While the item exists, the length and the frame sizes are doubles, but the image position
    // and the menu count are integers.
    EXPECT_EQ(state.get("length")->asDouble(), -2.0);
    EXPECT_EQ(state.get("hasButton")->asBool(), true);
    EXPECT_EQ(state.get("buttonFrameWidth")->asDouble(), 22.0);
    EXPECT_EQ(state.get("buttonFrameHeight")->asDouble(), 22.0);
    EXPECT_EQ(state.get("hasImage")->asBool(), true);
    EXPECT_EQ(state.get("imagePosition")->asInt32(), 1);
    EXPECT_EQ(*state.get("title")->asString(), "");
    EXPECT_EQ(state.get("menuItems")->asInt32(), 1);

    EXPECT_TRUE(call("destroyTray").isNull());
    EXPECT_EQ(bar->events().back(), "removeStatusItem");
    state = call("getTrayDebugState");
    // The key set stays the same without an item, so a reader of the state need not test for
    // missing keys.
    ASSERT_EQ(state.asMap()->size(), 9u);
    EXPECT_EQ(state.get("hasStatusItem")->asBool(), false);
    for (const char* key : {"length", "buttonFrameWidth", "buttonFrameHeight", "imagePosition", "menuItems"})
        EXPECT_EQ(state.get(key)->asInt32(), 0) << key << " must be the integer 0";
    EXPECT_EQ(state.get("hasButton")->asBool(), false);
    EXPECT_EQ(state.get("hasImage")->asBool(), false);

    // The channel stays: a later setMenu makes a bare item again.
    setMenu({});
    // The menu call creates the missing item but does not configure its button, hence no glyph
    // until the tray is initialized or given an icon.
    ASSERT_TRUE(bar->currentItem());
    EXPECT_FALSE(bar->currentItem()->button()->image());
}

TEST_F(TrayManagerTest, ItemWithoutButtonReportsNoButtonAndConfiguringItIsSkipped) {
    // The fixture's set-up has already made an item with a button, so the switch shows only after
    // that item is destroyed and another is created.
    bar->giveButtons = false;
    call("destroyTray");
    call("initializeTray", EncodableMap{{"toolTip", "Zelvo VPN"}});
    const EncodableValue state = call("getTrayDebugState");
    EXPECT_EQ(state.get("hasStatusItem")->asBool(), true);
    // The length belongs to the item and is still reported as a double; the frame width belongs to
    // the button and falls back to the integer 0.
    EXPECT_EQ(state.get("length")->asDouble(), -2.0);
    EXPECT_EQ(state.get("hasButton")->asBool(), false);
    EXPECT_EQ(state.get("buttonFrameWidth")->asInt32(), 0);
}

TEST_F(TrayManagerTest, MenuEntriesFollowTheEntryRules) {
    setMenu({
        entry({{"type", "label"}, {"title", "Status"}}),
        entry({{"type", "separator"}}),
        entry({{"type", "action"}, {"title", "Connect"}, {"action", "connect"}, {"tooltip", "Start"}}),
        entry({{"type", "action"}, {"title", "No id"}}),
        entry({{"type", "action"}, {"title", "Empty id"}, {"action", ""}}),
        entry({{"type", "action"}, {"title", "Quit"}, {"action", "quit"}, {"enabled", false}}),
        entry({{"type", "submenu"}, {"title", "Unknown"}}),
        entry({{"title", "No type"}}),
        entry({{"type", std::int32_t{1}}, {"title", "Type not text"}}),
        entry({{"type", "label"}, {"title", "Enabled label"}, {"enabled", true}}),
        entry({{"type", "action"}, {"title", std::int32_t{5}}, {"action", "odd"}, {"enabled", "yes"}}),
    });
    const auto& items = tray->menu().items();
    // Eleven entries go in and six remain. Dropped without an error are the two actions lacking a
    // usable id, the unknown type, the missing type and the type that is not text.
    ASSERT_EQ(items.size(), 6u);
    // With automatic enabling on, AppKit decides the enabled state of items itself and would
    // override the flags taken from the entries.
    EXPECT_FALSE(tray->menu().autoenablesItems());
    EXPECT_EQ(items[0].title(), "Status");
    // A label is disabled by default, while an action is enabled by default; an explicit bool
    // overrides either, as the "Enabled label" and "Quit" entries show.
    EXPECT_FALSE(items[0].isEnabled());
    EXPECT_FALSE(items[0].hasAction());
    EXPECT_TRUE(items[1].isSeparator());
    EXPECT_EQ(items[2].title(), "Connect");
    EXPECT_TRUE(items[2].isEnabled());
    // The action id travels with the item, and it is what the app receives when the item is
    // chosen.
    EXPECT_EQ(items[2].representedObject(), std::optional<std::string>("connect"));
    EXPECT_EQ(items[2].toolTip(), std::optional<std::string>("Start"));
    EXPECT_EQ(items[3].title(), "Quit");
    EXPECT_FALSE(items[3].isEnabled());
    EXPECT_TRUE(items[4].isEnabled());
    // A title of another type is empty; an `enabled` of another type takes the default.
    EXPECT_EQ(items[5].title(), "");
    EXPECT_TRUE(items[5].isEnabled());
    EXPECT_EQ(items[5].representedObject(), std::optional<std::string>("odd"));
}

TEST_F(TrayManagerTest, MalformedArgumentsAreRefusedWithoutDetailsAndChangeNothing) {
    setMenu({entry({{"type", "label"}, {"title", "Kept"}})});
    // The last two lists matter most: an element that is not a map, or a map with a key that is
    // not text, refuses the entire list. That differs from a well-formed entry of unknown type,
    // which is merely skipped.
    const std::vector<EncodableValue> badMenus = {
        EncodableValue(),
        EncodableValue("entries"),
        EncodableMap{{"entries", "not a list"}},
        EncodableMap{{"other", EncodableList{}}},
        EncodableMap{{"entries", EncodableList{entry({{"type", "label"}}), "not a map"}}},
        EncodableMap{{"entries", EncodableList{EncodableMap{{std::int32_t{1}, "key not text"}}}}},
    };
    for (const auto& arguments : badMenus) {
        const MethodChannelError error = callError("setMenu", arguments);
        EXPECT_EQ(error.code(), "INVALID_ARGS");
        EXPECT_EQ(error.optionalMessage(), std::optional<std::string>("Missing entries"));
        EXPECT_TRUE(error.details().isNull());
    }
    // The earlier menu survives because a refused call must not clear or partly replace it.
    EXPECT_EQ(tray->menu().numberOfItems(), 1);

    for (const auto& arguments : {EncodableValue(), EncodableValue(EncodableMap{{"iconPath", std::int32_t{3}}})}) {
        const MethodChannelError error = callError("setTrayIcon", arguments);
        EXPECT_EQ(error.code(), "INVALID_ARGS");
        EXPECT_EQ(error.optionalMessage(), std::optional<std::string>("Missing iconPath"));
        EXPECT_TRUE(error.details().isNull());
    }
    // Method names are case-sensitive, and an unknown one is reported as unimplemented, not as bad
    // arguments.
    EXPECT_THROW(call("SetMenu"), MissingPluginError);
}

TEST_F(TrayManagerTest, ClickOpensTheMenuAndChoosingAnActionSendsItsIdWithoutWaiting) {
    auto item = bar->currentItem();
    // An empty menu: a click does nothing.
    item->button()->mouseUp(system::StatusBarButton::leftMouseUp);
    EXPECT_EQ(item->menuOpenings(), 0);

    setMenu({entry({{"type", "label"}, {"title", "Status"}}),
             entry({{"type", "action"}, {"title", "Connect"}, {"action", "connect"}}),
             entry({{"type", "action"}, {"title", "Off"}, {"action", "off"}, {"enabled", false}})});
    // On macOS a status item with a menu attached opens it by itself on a click; here the
    // manager's own click handling opens it, so the menu must be detached again afterwards.
    EXPECT_EQ(item->menu(), nullptr) << "the menu is attached only while open";

    item->button()->mouseUp(system::StatusBarButton::leftMouseUp);
    ASSERT_EQ(item->menuOpenings(), 1);
    // Index 1 is "Connect"; separators and labels count towards the index as well.
    item->selectOpenMenuItem(1);
    EXPECT_EQ(item->menu(), nullptr);
    // The action is sent without waiting for an answer, so it arrives only once the event loop has
    // run.
    ASSERT_TRUE(testing::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].method, "trayActionSelected");
    // The argument is the bare id, not a map around it.
    EXPECT_EQ(received[0].arguments, EncodableValue("connect"));

    // Right click opens it again; a label, a disabled action or a dismissal sends nothing.
    item->button()->mouseUp(system::StatusBarButton::rightMouseUp);
    ASSERT_EQ(item->menuOpenings(), 2);
    // Each choice or dismissal closes the menu, so the next click opens it anew. The right click
    // makes the second opening and the two left clicks after it the third and fourth.
    item->selectOpenMenuItem(0);
    item->button()->mouseUp(system::StatusBarButton::leftMouseUp);
    item->selectOpenMenuItem(2);
    item->button()->mouseUp(system::StatusBarButton::leftMouseUp);
    item->dismissOpenMenu();
    EXPECT_EQ(item->menuOpenings(), 4);
    // A message sent by mistake would still be queued; running the pending events first gives it
    // the chance to show up in the count.
    testing::drainEvents();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(TrayManagerTest, IconsLoadFromFilesAndFallBackToTheGlyph) {
    QTemporaryDir dir;
    const QString png = dir.filePath("tray.png");
    QImage(32, 32, QImage::Format_ARGB32).save(png);
    // This file exists and can be read but does not decode, which is a different path from a
    // missing file.
    const QString notImage = dir.filePath("broken.png");
    QFile file(notImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    call("initializeTray", EncodableMap{{"toolTip", "Tip"}, {"iconPath", png.toStdString()}, {"title", "ignored"}});
    auto button = bar->currentItem()->button();
    ASSERT_TRUE(button->image());
    // A loaded icon keeps its own colours, whereas a template image, such as the fallback glyph,
    // is tinted by the system.
    EXPECT_FALSE(button->image()->isTemplate);
    // The source is 32 by 32 pixels; the size checked here is the display size the manager
    // assigns.
    EXPECT_EQ(button->image()->size, QSizeF(18, 18));
    EXPECT_EQ(button->toolTip(), std::optional<std::string>("Tip"));

    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{notImage.toStdString(), "a file that is not an image"},
                          Case{"/nonexistent/icon.png", "a missing file"}, Case{"NoSuchNamedImage", "no named image"}}) {
        // The answer is true even though the icon could not be loaded, so the caller cannot tell
        // from it that the glyph was used.
        EXPECT_EQ(call("setTrayIcon", EncodableMap{{"iconPath", c.path}}), EncodableValue(true)) << c.why;
        ASSERT_TRUE(button->image()) << c.why;
        EXPECT_TRUE(button->image()->isTemplate) << c.why;
        EXPECT_EQ(button->image()->pixels.size(), QSize(18, 18)) << c.why;
        // The first pass proves the clearing, since the tooltip was "Tip" before it; the later
        // ones show that it stays absent.
        EXPECT_EQ(button->toolTip(), std::nullopt) << "setTrayIcon clears the tooltip";
    }
    // The glyph is drawn: some pixels are not transparent.
    const QImage glyph = TrayManager::fallbackTemplateImage("Z").pixels;
    int inked = 0;
    // The comparison yields 0 or 1, so this counts the pixels with any opacity at all.
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) inked += qAlpha(glyph.pixel(x, y)) > 0;
    EXPECT_GT(inked, 10);

    // Malformed initializeTray arguments: no icon and no tooltip, answered with no value.
    EXPECT_TRUE(call("initializeTray", "not a map").isNull());
    // Unlike the icon call, which refuses arguments without a path, initializing treats unusable
    // arguments as absent and goes on with the glyph.
    EXPECT_TRUE(button->image()->isTemplate);
    EXPECT_EQ(button->toolTip(), std::nullopt);
}

TEST_F(TrayManagerTest, ShowAndHideWindowActOnTheApplicationWindow) {
    QWidget window;
    // Shown first, so that hiding it is a visible change. The window is never handed to the
    // manager, which has to find it through the application.
    window.show();
    call("hideWindow");
    EXPECT_FALSE(window.isVisible());
    call("showWindow");
    EXPECT_TRUE(window.isVisible());
}

// The program's side of a messenger whose handlers the test calls itself, from whichever thread a
// platform would deliver on.
class DirectMessenger : public BinaryMessenger {
public:
    // Outgoing messages are dropped; replies do not pass through here but through the callback
    // given to the handler.
    void send(const std::string&, ByteBuffer, BinaryReply) override {}
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        // A later registration for the same channel replaces the earlier one.
        handlers[channel] = std::move(handler);
    }
    std::map<std::string, BinaryMessageHandler> handlers;
};

TEST_F(TrayManagerTest, CallsFromAnyThreadAreHandledOnTheMainThreadInArrivalOrder) {
    auto host = std::make_shared<DirectMessenger>();
    auto otherBar = std::make_shared<RecordingStatusBar>();
    // A fresh manager is needed because the fixture's is already set up and would ignore a second
    // messenger.
    TrayManager manager(otherBar);
    manager.setup(host);
    // Checked before the lookup below, which would otherwise insert an empty handler for a missing
    // name.
    ASSERT_EQ(host->handlers.count(TrayManager::kChannelName), 1u);
    const BinaryMessageHandler handler = host->handlers[TrayManager::kChannelName];

    // Back to back from another thread, without waiting: a menu of n entries, then the state.
    struct Reply {
        int index;
        std::thread::id thread;
        MethodReply reply;
    };
    // Guards the list of replies, because a reply delivered on the wrong thread could touch it at
    // the same time as the main thread.
    std::mutex lock;
    std::vector<Reply> replies;
    constexpr int kMenus = 3;
    std::thread platform([&] {
        // Six calls in all. Even turns send a menu and odd turns ask for the state: turn 0 sends
        // one separator, turn 2 two and turn 4 three.
        for (int i = 0; i < 2 * kMenus; ++i) {
            MethodCall call{"getTrayDebugState", {}};
            if (i % 2 == 0) {
                EncodableList entries;
                for (int n = 0; n <= i / 2; ++n) entries.push_back(entry({{"type", "separator"}}));
                call = MethodCall{"setMenu", EncodableMap{{"entries", std::move(entries)}}};
            }
            // The turn number is captured by value, since the loop has moved on or ended by the
            // time the reply comes. The rest is captured by reference and belongs to the test
            // body.
            handler(StandardMessageCodec::encodeMethodCall(call), [&, i](ByteBuffer bytes) {
                std::lock_guard guard(lock);
                // The thread id is taken inside the callback, so it names the thread that delivers
                // the reply, not the one that made the call.
                replies.push_back({i, std::this_thread::get_id(), StandardMessageCodec::decodeEnvelope(bytes)});
            });
        }
    });
    // The main thread runs no events while it waits here, so the handler must return without
    // waiting for it. All six calls are therefore queued before the first is handled below.
    platform.join();
    ASSERT_TRUE(testing::spinUntil([&] {
        std::lock_guard guard(lock);
        return replies.size() == 2 * kMenus;
    }));
    for (int i = 0; i < 2 * kMenus; ++i) {
        SCOPED_TRACE(i);
        // Replies are stored in the order they arrive, so the position must match the turn number.
        EXPECT_EQ(replies[i].index, i) << "handled out of arrival order";
        EXPECT_EQ(replies[i].thread, std::this_thread::get_id()) << "handled off the main thread";
        ASSERT_TRUE(replies[i].reply.isSuccess());
        // Each state must reflect the menu sent just before it: turn 3 expects 3 / 2 + 1 = 2
        // items, the number sent in turn 2. A state answered too early or too late would give
        // another count.
        if (i % 2 == 1) EXPECT_EQ(replies[i].reply.result.get("menuItems")->asInt32(), i / 2 + 1);
    }
}

}  // namespace
}  // namespace zelvo
