/*
 * Drives the native status-bar item over a method channel and brings its clicks back into the app.
 * initialize() must come first: it stores the callbacks, installs the handler for incoming calls,
 * creates the item and sends the first menu. After that a click travels through handleNativeCall()
 * and performAction() to one of the stored handlers, and refreshMenu() then sends the menu anew.
 * The flag initialized_ gates this traffic and is cleared by destroy() or a failed start. Alive
 * tokens cover the waits, during which the controller itself may go.
 */
#include "app/shell/tray/desktop_tray_controller.h"

#include <string_view>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "contracts/tray_channel_contract.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "DesktopTray";

namespace contract = contracts::tray_channel;
namespace tray_method = contract::method;

void warn(const std::string& message, const std::exception_ptr& error, std::optional<std::string> stack = {}) {
    Log::write({kTag, LogLevel::Warning, message, describe(error).textForm, std::move(stack)});
}

// The native tray's debug state as one line a reader takes in at a glance.
std::string describeNativeTrayState(const EncodableValue& state) {
    // A reply that is not a map is reported as it came, since none of the fields below could be
    // read from it.
    if (!state.asMap()) return "unknown (" + state.debugText() + ")";
    // A missing key or a value that is not a bool counts as false.
    auto flag = [&](const char* key) {
        const EncodableValue* value = state.get(key);
        return value && value->asBool().value_or(false);
    };
    // A missing or non-numeric value reads as 0, and a fractional one loses its fraction: 22.5
    // becomes 22.
    auto number = [&](const char* key) -> long long {
        const EncodableValue* value = state.get(key);
        if (!value) return 0;
        if (const auto whole = value->asInteger()) return *whole;
        return static_cast<long long>(value->asDouble().value_or(0));
    };
    // The checks go from the outside in, because a size and an image mean nothing without an item
    // and its button. A full line reads like "in the system tray (30 x 22), with its image, 9 menu
    // entries".
    if (!flag("hasStatusItem")) return "no status item";
    if (!flag("hasButton")) return "a status item without a button (no system tray on this desktop)";
    std::string text = "in the system tray (" + std::to_string(number("buttonFrameWidth")) + " x " +
                       std::to_string(number("buttonFrameHeight")) + "), " +
                       (flag("hasImage") ? "with its image" : "without an image");
    const EncodableValue* title = state.get("title");
    if (title && title->asString() && !title->asString()->empty()) text += ", titled \"" + *title->asString() + "\"";
    return text + ", " + std::to_string(number("menuItems")) + " menu entries";
}

}  // namespace

// The header names the channel for App's readers; the contract is what both sides agree on.
static_assert(std::string_view(DesktopTrayController::kChannelName) == contract::kChannel);

DesktopTrayController::DesktopTrayController(std::shared_ptr<BinaryMessenger> messenger, DesktopTrayIconFiles icon)
    : channel_(kChannelName, std::move(messenger)), icon_(std::move(icon)) {}

// A destructor cannot await, so the native side is not asked to remove its item here; destroy()
// does that and should be awaited beforehand.
DesktopTrayController::~DesktopTrayController() {
    // A controller that goes without destroy() leaves no handler pointing at it, and no icon file.
    if (initialized_) removeHandler();
    removeIconFile();
}

void DesktopTrayController::removeHandler() { channel_.setAsyncMethodCallHandler({}); }

void DesktopTrayController::removeIconFile() {
    // An empty path means that this controller has no file on disk, which makes repeated calls
    // harmless.
    if (iconFile_.isEmpty()) return;
    // The program read the picture when it was handed over; the file has done its work.
    QFile::remove(iconFile_);
    // Forgotten at once, so that the destructor running after destroy() does not delete a file
    // another controller has since written under the same fixed name.
    iconFile_.clear();
}

QCoro::Task<> DesktopTrayController::initialize(LabelBuilder labels, ConnectedGetter connected,
                                                DesktopTrayActionHandlers handlers) {
    labels_ = std::move(labels);
    connected_ = std::move(connected);
    handlers_ = std::move(handlers);
    const auto alive = alive_.token();
    // Set before the first native call, because refreshMenu() inside the start sequence returns
    // early without it.
    initialized_ = true;
    // Installed before the item is created, so a click that arrives right after creation already
    // finds its handler.
    channel_.setAsyncMethodCallHandler([this, alive](MethodCall call) -> QCoro::Task<EncodableValue> {
        if (!alive) throw MissingPluginError("the status-bar menu is gone");
        return handleNativeCall(std::move(call));
    });
    // The start runs as one settled unit, so a failure at any of its steps reaches the single
    // clean-up below.
    auto start = settle([this, alive]() -> QCoro::Task<> {
        EncodableMap arguments;
        arguments.set(contract::arg::kTitle, kTitle);
        // prepareIcon() falls back to another path and does not throw, so a picture that cannot be
        // copied does not end the start.
        arguments.set(contract::arg::kIconPath, prepareIcon());
        arguments.set(contract::arg::kToolTip, kTitle);
        auto initializing = channel_.invokeMethod(tray_method::kInitializeTray, EncodableValue(std::move(arguments)));
        co_await std::move(initializing);
        if (!alive) co_return;
        auto asking = channel_.invokeMethod(tray_method::kGetTrayDebugState);
        const EncodableValue state = co_await std::move(asking);
        if (!alive) co_return;
        Log::info(kTag, "🔔 Native macOS tray debug state: " + describeNativeTrayState(state));
        auto first = refreshMenu();
        co_await std::move(first);
        if (!alive) co_return;
        Log::info(kTag, "✅ Native macOS tray initialized successfully");
    });
    const auto started = co_await std::move(start);
    if (started.ok() || !alive) co_return;
    // The failure may have come after the native item was made, for instance while sending the
    // first menu, so its removal is requested in any case.
    auto cleaning = settle(channel_.invokeMethod(tray_method::kDestroyTray));
    const auto cleaned = co_await std::move(cleaning);
    if (!cleaned.ok()) warn("⚠️ Could not clean up partially initialized macOS tray:", cleaned.error());
    if (!alive) co_return;
    // From here refreshMenu() sends nothing and destroy() makes no native call, until initialize()
    // is called again.
    initialized_ = false;
    removeHandler();
    removeIconFile();
    // The error is logged and not passed on: the caller's await completes normally even though
    // there is no tray.
    Log::failure(kTag, "❌ Error initializing native macOS tray:", started.error(), "DesktopTrayController::initialize");
}

QCoro::Task<> DesktopTrayController::refreshMenu() {
    // Counts requests, including those that the next line turns away.
    ++menuRefreshCount_;
    if (!initialized_ || menuUpdatesStopped_) co_return;
    const auto alive = alive_.token();
    // Held here: a refresh may still be under way when the controller goes.
    const LabelBuilder labels = labels_;
    // Read once and used for both the texts and the entries, so the two agree even if the
    // connection changes while the labels are being built.
    const bool connected = connected_ ? connected_() : false;
    auto building = labels(connected);
    const DesktopTrayMenuLabels texts = co_await std::move(building);
    // Tested again, since destroy() or a stop of the updates may have happened during the wait,
    // and a menu sent now would come too late.
    if (!alive || !initialized_ || menuUpdatesStopped_) co_return;
    EncodableMap arguments;
    arguments.set(contract::arg::kEntries, serializeDesktopTrayMenu(buildDesktopTrayMenu(texts, {connected})));
    auto sending = channel_.invokeMethod(tray_method::kSetMenu, EncodableValue(std::move(arguments)));
    co_await std::move(sending);
}

QCoro::Task<EncodableValue> DesktopTrayController::handleNativeCall(MethodCall call) {
    // The one call expected from the native side. Any other method is answered with an error,
    // whereas a bad action id below is logged and gets an empty reply.
    if (call.method != tray_method::kTrayActionSelected)
        throw MissingPluginError("Unknown native tray method " + call.method);
    const std::string* id = call.arguments.asString();
    if (!id) {
        Log::warning(kTag, "⚠️ Native tray action missing action id: " + call.arguments.debugText());
        co_return EncodableValue();
    }
    const std::optional<DesktopTrayMenuAction> action = desktopTrayActionNamed(*id);
    if (!action) {
        Log::warning(kTag, "⚠️ Unknown native tray action: " + *id);
        co_return EncodableValue();
    }
    const std::string name = *id;
    // Settled, so a failing action is logged here and the native side still gets its ordinary
    // reply, sent once the action has finished.
    auto performing = settle(performAction(*action));
    const auto performed = co_await std::move(performing);
    if (!performed.ok())
        warn("⚠️ Native tray action failed: " + name + ":", performed.error(), "DesktopTrayController::handleNativeCall");
    co_return EncodableValue();
}

QCoro::Task<> DesktopTrayController::performAction(DesktopTrayMenuAction action) {
    const auto alive = alive_.token();
    // A copy: the handler's coroutine must not depend on this controller's storage.
    DesktopTrayActionHandlers::Handler effect;
    // Showing and hiding the window are done on the spot. The other actions pick a handler to run
    // below, and one that was not supplied stays empty and is skipped.
    switch (action) {
        case DesktopTrayMenuAction::showWindow: {
            auto showing = showWindow();
            co_await std::move(showing);
            break;
        }
        case DesktopTrayMenuAction::hideWindow: {
            auto hiding = hideWindow();
            co_await std::move(hiding);
            break;
        }
        case DesktopTrayMenuAction::connect: effect = handlers_.connect; break;
        case DesktopTrayMenuAction::disconnect: effect = handlers_.disconnect; break;
        case DesktopTrayMenuAction::reconnect: effect = handlers_.reconnect; break;
        case DesktopTrayMenuAction::diagnostics: effect = handlers_.sendDiagnostics; break;
        case DesktopTrayMenuAction::profile: effect = handlers_.openProfile; break;
        case DesktopTrayMenuAction::topUp: effect = handlers_.openProfileTopUp; break;
        case DesktopTrayMenuAction::accountSecurity: effect = handlers_.openProfileAccountSecurity; break;
        case DesktopTrayMenuAction::settings: effect = handlers_.openSettings; break;
        case DesktopTrayMenuAction::support: effect = handlers_.openSupport; break;
        case DesktopTrayMenuAction::quit: effect = handlers_.quit; break;
    }
    if (effect) {
        auto running = effect();
        co_await std::move(running);
    }
    // No menu follows quit, which takes the item away. After other actions the menu is sent again,
    // provided the action did not throw; an error skips this and goes to handleNativeCall().
    if (action == DesktopTrayMenuAction::quit || !alive) co_return;
    auto refreshing = refreshMenu();
    co_await std::move(refreshing);
}

QCoro::Task<> DesktopTrayController::showWindow() {
    auto showing = channel_.invokeMethod(tray_method::kShowWindow);
    co_await std::move(showing);
}

QCoro::Task<> DesktopTrayController::hideWindow() {
    auto hiding = channel_.invokeMethod(tray_method::kHideWindow);
    co_await std::move(hiding);
}

// The file goes even if the tray never started. The flag and the handler are cleared before the
// wait, so a second call returns early and no click is handled while the item is being removed. A
// native failure reaches the caller.
QCoro::Task<> DesktopTrayController::destroy() {
    removeIconFile();
    if (!initialized_) co_return;
    initialized_ = false;
    removeHandler();
    auto destroying = channel_.invokeMethod(tray_method::kDestroyTray);
    co_await std::move(destroying);
}

// Copies the picture into an ordinary file and returns its path, which is what the native side is
// given.
std::string DesktopTrayController::prepareIcon() {
    try {
        QFile asset(icon_.asset);
        if (!asset.open(QIODevice::ReadOnly))
            throw StateError("cannot read " + icon_.asset.toStdString() + ": " + asset.errorString().toStdString());
        const QByteArray bytes = asset.readAll();
        // An empty folder setting means the system's temporary directory.
        const QString folder = icon_.folder.isEmpty() ? QDir::tempPath() : icon_.folder;
        const QString path = folder + "/" + DesktopTrayIconFiles::kFileName;
        // Written beside and renamed over an older file, so a reader never sees half a picture.
        QSaveFile file(path);
        // The order matters: a short write counts as a failure, and commit() puts the file in
        // place once everything before it has succeeded.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
            throw StateError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
        // Recorded after the commit, so removeIconFile() does not delete a file this controller
        // failed to write.
        iconFile_ = path;
        return path.toStdString();
    } catch (...) {
        warn("⚠️ Could not prepare native macOS tray icon:", std::current_exception());
        // The tray still starts, with the built-in asset path in place of the copy.
        return DesktopTrayIconFiles::kAssetPath;
    }
}

}  // namespace zelvo
