// How a screen is built (later screens follow this shape; the root frame's ZelvoVpnApp and
// ZelvoVpnAppState in app/shell/frame are the pair to read next to it):
//
//   class FooState {                        // plain object, or a QObject when it signals changes
//   public:
//       FooState(FooStore& store, std::shared_ptr<Scheduler> scheduler);   // every dependency here,
//       QCoro::Task<> refresh();                                           // never Xxx::instance()
//   private:
//       FooStore& store_;
//       AliveGuard alive_;                  // last member: dies first
//   };
//
//   QCoro::Task<> FooState::refresh() {
//       const auto alive = alive_.token();  // before the first wait
//       auto load = store_.load();          // name the task, then await it
//       auto value = co_await std::move(load);
//       if (!alive) co_return;              // the screen went away meanwhile: touch nothing
//       ...
//   }
//
//   class FooView : public ScreenView {     // widgets built once; draws the state, forwards actions
//   public:
//       FooView(FooState& state, QWidget* parent = nullptr) : ScreenView(parent), state_(state) {
//           ...build the widgets; sizes from app_theme.h, colours from the frame's palette...
//           retranslateNow();
//       }
//   protected:
//       void retranslate(const AppLocalizations& texts) override {
//           title_->setText(pick(texts, {"Title", "Заголовок", "标题", "العنوان"}));
//       }
//   };
//
// - The frame (app/shell/frame) creates the state with its dependencies and gives it to the view.
// - Dialogs and sheets (engine/ui/dialogs.h, modal_sheet.h) sit on the top-level window, so a page
//   swap does not end them; the awaiting coroutine checks its token when the answer comes.
// - Every screen adds its states to the screenshot gallery (tests/gallery/, `bash scripts/screenshots`).
#pragma once

#include <optional>

#include <QWidget>

#include "app/shell/l10n/app_locale.h"

namespace zelvo {

class AppLocalizations;

// A view whose texts follow the frame's language. It gets them as soon as it sits under a frame,
// whoever builds it and whenever: at once when built under one, else when it is placed under one
// (its own parent changes) or when it is first polished or shown there (an ancestor was placed).
// From then on each language change of the frame retranslates it.
class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(QWidget* parent = nullptr);

protected:
    // Sets every text of the view from `texts` (AppLocalizations::of this view). Runs when the view
    // first finds its frame, and on each language change of the frame above.
    virtual void retranslate(const AppLocalizations& texts) = 0;
    // Runs retranslate now when the view is already under the frame; otherwise it runs once the view
    // is. For the end of a subclass's constructor.
    void retranslateNow();
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Retranslates when the frame's language differs from the one the texts were set in (none yet).
    void catchUp();

    std::optional<AppLanguage> shownLanguage_;
};

}  // namespace zelvo
