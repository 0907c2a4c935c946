// A stack of pages in one widget: the root page at the bottom, the shown page on top.
#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "engine/core/errors.h"
#include "engine/ui/page.h"

class QStackedWidget;

namespace zelvo {

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `rootPage`, which stays at the bottom of the stack.
    explicit Navigator(QWidget* rootPage, QWidget* parent = nullptr);
    ~Navigator() override;

    // Shows `page` on top; the navigator owns it from now on. StateError for a null page or one that
    // is already on the stack.
    void push(QWidget* page);
    // Removes the top page and deletes it later; false (and nothing changes) on the root page.
    // A popped Page ends its pusher's wait with no result.
    bool pop();
    bool canPop() const { return pages_.size() > 1; }
    int depth() const { return static_cast<int>(pages_.size()); }
    QWidget* currentPage() const { return pages_.back(); }
    QWidget* rootPage() const { return pages_.front(); }

    // Pushes `page` and waits until it finishes: its result, or no result when the page is popped
    // or destroyed first. StateError when it finishes with a result of another type.
    template <class T>
    QCoro::Task<std::optional<T>> pushForResult(Page* page);

signals:
    void currentPageChanged(QWidget* page);

private:
    void remove(QWidget* page);

    QStackedWidget* stack_;
    std::vector<QWidget*> pages_;
};

template <class T>
QCoro::Task<std::optional<T>> Navigator::pushForResult(Page* page) {
    if (!page) throw StateError("cannot push a null page");
    // Take the result's handle first: the page may be deleted by the time the result arrives.
    auto pending = page->pendingResult();
    push(page);
    std::optional<std::any> result = co_await pending;
    if (!result) co_return std::nullopt;
    if (auto* typed = std::any_cast<T>(&*result)) co_return std::move(*typed);
    throw StateError("page finished with a result of another type");
}

}  // namespace zelvo
