// A short message at the bottom of a widget that hides itself after a while. One per host: a new one
// replaces the one shown. The text is always plain (it may come from a server).
#pragma once

#include <chrono>
#include <memory>

#include <QFrame>
#include <QString>

#include "engine/async/scheduler.h"

class QLabel;

namespace zelvo {

class SnackBar : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` on `host` for `duration`, timed by `scheduler` (which must outlive the bar's
    // time on screen). StateError for a null host.
    static SnackBar* showOn(QWidget* host, const QString& text, Scheduler& scheduler,
                            std::chrono::milliseconds duration = kDefaultDuration);
    // The same, timed by the installed AppContext's scheduler.
    static SnackBar* showOn(QWidget* host, const QString& text,
                            std::chrono::milliseconds duration = kDefaultDuration);
    // The bar `host` shows now, or null.
    static SnackBar* current(QWidget* host);

    ~SnackBar() override;

    QString text() const;
    // Hides the bar now and deletes it later.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackBar(QWidget* host, const QString& text, Scheduler& scheduler, std::shared_ptr<Scheduler> keepAlive);
    void place();
    void cancelTimer();

    QLabel* label_;
    Scheduler& scheduler_;
    std::shared_ptr<Scheduler> keepAlive_;
    TimerId timer_ = 0;
    bool timerPending_ = false;
    bool dismissed_ = false;
};

}  // namespace zelvo
