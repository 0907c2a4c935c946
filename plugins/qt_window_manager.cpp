#include "plugins/qt_window_manager.h"

#include <QWindow>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <cmath>

#include <QCoro/QCoroTimer>

#include "engine/core/errors.h"

namespace zelvo {
namespace {
QSize toQSize(WindowSize size) {
    return QSize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}
}  // namespace

QtWindowManager::QtWindowManager(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    if (window_) window_->installEventFilter(this);
}

QtWindowManager::~QtWindowManager() {
    if (window_) window_->removeEventFilter(this);
}

QWidget& QtWindowManager::window() const {
    if (!window_) throw StateError("the main window is gone");
    return *window_;
}

void QtWindowManager::ensureInitialized() {
    if (!window_) throw StateError("no main window to manage");
    if (!window_->isWindow()) throw StateError("the managed widget is not a top-level window");
}

QCoro::Task<> QtWindowManager::waitUntilNativeReady() {
    window().winId();  // creates the native window
    // The platform finishes creating the window on the event loop: give it one turn.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    window();
}

void QtWindowManager::changeFlag(Qt::WindowType flag, bool on) {
    QWidget& w = window();
    if (w.windowFlags().testFlag(flag) == on) return;
    if (w.isVisible() && w.windowHandle()) {
        // Told to the window that is there: changing a shown widget's flags would destroy its native
        // window and map a new one, which the user sees as a flicker.
        Qt::WindowFlags flags = w.windowFlags();
        flags.setFlag(flag, on);
        w.overrideWindowFlags(flags);
        w.windowHandle()->setFlags(flags);
        return;
    }
    w.setWindowFlag(flag, on);
}

void QtWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) {
    QWidget& w = window();
    // CustomizeWindowHint makes the platform show only the buttons asked for.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (windowButtonsVisible) {
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        if (maximizable_) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (style == TitleBarStyle::hidden) flags |= Qt::FramelessWindowHint;
    if (w.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) flags |= Qt::WindowStaysOnTopHint;
    if (flags == w.windowFlags()) return;
    const bool shown = w.isVisible();
    w.setWindowFlags(flags);
    if (shown) w.show();
}

bool QtWindowManager::isFullScreen() const { return window().isFullScreen(); }

void QtWindowManager::setFullScreen(bool on) {
    QWidget& w = window();
    w.setWindowState(on ? (w.windowState() | Qt::WindowFullScreen) : (w.windowState() & ~Qt::WindowFullScreen));
}

bool QtWindowManager::isMaximized() const { return window().isMaximized(); }

void QtWindowManager::unmaximize() {
    QWidget& w = window();
    w.setWindowState(w.windowState() & ~Qt::WindowMaximized);
}

bool QtWindowManager::isMinimized() const { return window().isMinimized(); }

void QtWindowManager::restore() {
    QWidget& w = window();
    w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
}

void QtWindowManager::setSize(WindowSize size) { window().resize(toQSize(size)); }

void QtWindowManager::center() {
    QWidget& w = window();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) throw StateError("no screen to centre the window on");
    QRect frame = w.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w.move(frame.topLeft());
}

void QtWindowManager::setMinimumSize(WindowSize size) { window().setMinimumSize(toQSize(size)); }

void QtWindowManager::setMaximumSize(WindowSize size) { window().setMaximumSize(toQSize(size)); }

void QtWindowManager::setResizable(bool on) {
    QWidget& w = window();
    resizable_ = on;
    // Qt has no resizable switch: a window that may not be resized keeps its current size as both bounds.
    if (!on) w.setFixedSize(w.size());
}

void QtWindowManager::setMaximizable(bool on) {
    maximizable_ = on;
    changeFlag(Qt::WindowMaximizeButtonHint, on);
}

void QtWindowManager::setBackgroundColor(WindowColor color) {
    QWidget& w = window();
    // A top-level window's translucency is a property of its native window (its visual and depth).
    // Changed once that window exists, it only marks the window's surface format: on X11 the next
    // show after a hide then makes a new native window of the other depth (always after an
    // always-on-top change), while the widget's backing store keeps its image of the old depth and
    // nothing it draws reaches the screen again. So it is decided only before the native window is
    // made; App's page covers the whole window either way.
    // (A change of the window's flags leaves the widget uncreated while its native window lives on.)
    const bool nativeWindowExists =
        w.testAttribute(Qt::WA_WState_Created) || (w.windowHandle() && w.windowHandle()->handle());
    if (!nativeWindowExists) w.setAttribute(Qt::WA_TranslucentBackground, color.alpha == 0);
    if (color.alpha != 0) {
        QPalette palette = w.palette();
        palette.setColor(QPalette::Window, QColor(color.red, color.green, color.blue, color.alpha));
        w.setPalette(palette);
    }
}

void QtWindowManager::setSkipTaskbar(bool on) {
    window();
    // No portable Qt switch: the window always has its taskbar entry, so only "off" is honoured.
    skipTaskbar_ = on;
}

void QtWindowManager::setTitle(const std::string& title) { window().setWindowTitle(QString::fromStdString(title)); }

void QtWindowManager::setAlwaysOnTop(bool on) { changeFlag(Qt::WindowStaysOnTopHint, on); }

bool QtWindowManager::isVisible() const { return window().isVisible(); }

void QtWindowManager::show() {
    QWidget& w = window();
    if (w.isMinimized()) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    w.show();
    w.raise();
    w.activateWindow();
}

void QtWindowManager::hide() { window().hide(); }

void QtWindowManager::focus() {
    QWidget& w = window();
    w.activateWindow();
    w.setFocus(Qt::ActiveWindowFocusReason);
}

void QtWindowManager::setPreventClose(bool on) {
    window();
    preventClose_ = on;
}

bool QtWindowManager::isPreventClose() const {
    window();
    return preventClose_;
}

void QtWindowManager::destroy() {
    QWidget& w = window();
    preventClose_ = false;
    destroying_ = true;
    w.close();
    // The program outlives its closed windows (the status-bar menu may reopen one): destroying the
    // main window is what ends it. Queued, so the caller's current step still completes.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Close:
            if (destroying_) break;
            if (preventClose_) {
                // The window stays; the listeners decide (App hides it).
                event->ignore();
                notifyListeners(WindowEvent::close);
                return true;
            }
            notifyListeners(WindowEvent::close);
            break;
        case QEvent::WindowActivate:
            notifyListeners(WindowEvent::focus);
            break;
        case QEvent::WindowDeactivate:
            notifyListeners(WindowEvent::blur);
            break;
        case QEvent::Resize:
            notifyListeners(WindowEvent::resize);
            notifyListeners(WindowEvent::resized);
            break;
        case QEvent::Move:
            notifyListeners(WindowEvent::move);
            notifyListeners(WindowEvent::moved);
            break;
        case QEvent::WindowStateChange: {
            const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            const auto now = window_->windowState();
            auto changed = [&](Qt::WindowState s, WindowEvent on, WindowEvent off) {
                if (old.testFlag(s) != now.testFlag(s)) notifyListeners(now.testFlag(s) ? on : off);
            };
            changed(Qt::WindowMaximized, WindowEvent::maximize, WindowEvent::unmaximize);
            changed(Qt::WindowMinimized, WindowEvent::minimize, WindowEvent::restore);
            changed(Qt::WindowFullScreen, WindowEvent::enterFullScreen, WindowEvent::leaveFullScreen);
            if (!maximizable_ && now.testFlag(Qt::WindowMaximized)) {
                // Some platforms maximise on request whatever the size bounds say: undo it.
                QTimer::singleShot(0, window_, [w = window_] {
                    if (w) w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
                });
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zelvo
