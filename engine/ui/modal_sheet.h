// Modal sheets and dialogs that a coroutine awaits for their result.
//
//   auto choice = co_await showModalSheet<QString>(this, [](SheetController<QString> sheet) {
//       auto* button = new QPushButton("Germany");
//       QObject::connect(button, &QPushButton::clicked, [sheet] { sheet.close("de"); });
//       return button;
//   });
//
// The sheet covers the host's top-level window with a scrim and belongs to that window, not to the
// host: a page swap that deletes the host leaves the sheet open, and the awaiting coroutine gets the
// answer later (a coroutine of an object that may die checks its AliveGuard token after the wait).
// Escape, a click on the scrim, or the window going away end it with no result. No nested event
// loop: the awaiting coroutine resumes from the main loop once the sheet ends.
#pragma once

#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "engine/ui/pending_result.h"

class QFrame;

namespace zelvo {

enum class SheetPlacement { Bottom, Centre };

// The overlay: a scrim over the whole window with the content in a panel.
class ModalSheet : public QWidget {
    Q_OBJECT
public:
    // StateError for a null host. The sheet is a child of the host's top-level window and follows its
    // size; it does not end when the host is deleted. It stands in for the host: it takes the host's
    // palette, font and direction, and the dynamic properties the host and its ancestors carry (the
    // context they give to the views under them, such as the language of the texts), so its content
    // looks and reads like the page that opened it, also after that page is gone.
    explicit ModalSheet(QWidget* host, SheetPlacement placement = SheetPlacement::Bottom);

    // Puts `content` in the panel; the sheet owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QFrame* panel() const { return panel_; }

    // Shows the sheet on top of the window and moves the focus into it.
    void open();
    // Hides the sheet and deletes it later. Repeated calls do nothing.
    void end();
    bool isEnded() const { return ended_; }

signals:
    // Escape or a click on the scrim.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void inheritFrom(QWidget* host);

    QFrame* panel_;
    QWidget* content_ = nullptr;
    bool ended_ = false;
};

// What the content of a sheet uses to end it. Cheap to copy: lambdas capture it by value.
template <class Result>
class SheetController {
public:
    SheetController(ModalSheet* sheet, PendingResult<Result> result) : sheet_(sheet), result_(std::move(result)) {}

    // Ends the sheet with `result`. Only the first close or dismiss counts.
    void close(Result result) const {
        result_.complete(std::move(result));
        end();
    }
    // Ends the sheet with no result.
    void dismiss() const {
        result_.abandon();
        end();
    }
    bool isOpen() const { return !result_.isDone(); }
    ModalSheet* sheet() const { return sheet_; }

private:
    void end() const {
        if (sheet_) sheet_->end();
    }

    QPointer<ModalSheet> sheet_;
    PendingResult<Result> result_;
};

// Shows the widget that `buildContent(SheetController<Result>)` returns in a modal sheet over `host`
// and waits for its result; no result when it is dismissed or the window goes away.
template <class Result, class BuildContent>
QCoro::Task<std::optional<Result>> showModalSheet(QWidget* host, BuildContent buildContent,
                                                  SheetPlacement placement = SheetPlacement::Bottom) {
    auto* sheet = new ModalSheet(host, placement);
    PendingResult<Result> result;
    SheetController<Result> controller(sheet, result);
    // Whatever ends the sheet, its destruction ends the wait.
    QObject::connect(sheet, &QObject::destroyed, [result] { result.abandon(); });
    QObject::connect(sheet, &ModalSheet::dismissRequested, sheet, [controller] { controller.dismiss(); });
    try {
        sheet->setContent(buildContent(controller));
    } catch (...) {
        delete sheet;
        throw;
    }
    sheet->open();
    co_return co_await result;
}

}  // namespace zelvo
