// The window manager on a real Qt top-level widget.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "engine/platform/window_manager.h"

namespace zelvo {

class QtWindowManager : public QObject, public WindowManager {
    Q_OBJECT
public:
    // `window` is not owned; once it is gone every operation fails with a StateError.
    explicit QtWindowManager(QWidget* window, QObject* parent = nullptr);
    ~QtWindowManager() override;

    void ensureInitialized() override;
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    bool isMaximized() const override;
    void unmaximize() override;
    bool isMinimized() const override;
    void restore() override;
    void setSize(WindowSize size) override;
    void center() override;
    void setMinimumSize(WindowSize size) override;
    void setMaximumSize(WindowSize size) override;
    void setResizable(bool on) override;
    void setMaximizable(bool on) override;
    void setBackgroundColor(WindowColor color) override;
    void setSkipTaskbar(bool on) override;
    void setTitle(const std::string& title) override;
    void setAlwaysOnTop(bool on) override;
    bool isVisible() const override;
    void show() override;
    void hide() override;
    void focus() override;
    void setPreventClose(bool on) override;
    bool isPreventClose() const override;
    void destroy() override;

    bool isResizable() const { return resizable_; }
    bool isMaximizable() const { return maximizable_; }
    bool isSkipTaskbar() const { return skipTaskbar_; }

protected:
    QCoro::Task<> waitUntilNativeReady() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window() const;
    // Window flag changes hide a shown window on some platforms; show it again when it was shown.
    void changeFlag(Qt::WindowType flag, bool on);

    QPointer<QWidget> window_;
    bool preventClose_ = false;
    bool resizable_ = true;
    bool maximizable_ = true;
    bool skipTaskbar_ = false;
    bool destroying_ = false;
};

}  // namespace zelvo
