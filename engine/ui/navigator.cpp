#include "engine/ui/navigator.h"

#include <algorithm>

#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvo {

Navigator::Navigator(QWidget* rootPage, QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    if (!rootPage) throw StateError("a navigator needs a root page");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    pages_.push_back(rootPage);
    stack_->addWidget(rootPage);
}

Navigator::~Navigator() {
    // The pages die with the base class, after pages_ is gone: stop listening to them first.
    for (QWidget* page : pages_) page->disconnect(this);
}

void Navigator::push(QWidget* page) {
    if (!page) throw StateError("cannot push a null page");
    if (std::find(pages_.begin(), pages_.end(), page) != pages_.end())
        throw StateError("page is already on the navigator's stack");
    pages_.push_back(page);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    if (auto* p = qobject_cast<Page*>(page)) connect(p, &Page::finished, this, [this](Page* done) { remove(done); });
    // A page deleted by someone else must not stay on the stack as a dangling pointer.
    connect(page, &QObject::destroyed, this, [this](QObject* gone) {
        auto it = std::find(pages_.begin(), pages_.end(), gone);
        if (it == pages_.end() || it == pages_.begin()) return;
        const bool wasCurrent = (it + 1 == pages_.end());
        pages_.erase(it);
        if (wasCurrent) emit currentPageChanged(currentPage());
    });
    emit currentPageChanged(page);
}

bool Navigator::pop() {
    if (!canPop()) return false;
    remove(pages_.back());
    return true;
}

void Navigator::remove(QWidget* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end() || it == pages_.begin()) return;
    const bool wasCurrent = (it + 1 == pages_.end());
    pages_.erase(it);
    page->disconnect(this);
    stack_->removeWidget(page);
    page->hide();
    if (auto* p = qobject_cast<Page*>(page)) p->abandonResult();
    page->deleteLater();
    if (wasCurrent) {
        stack_->setCurrentWidget(currentPage());
        emit currentPageChanged(currentPage());
    }
}

}  // namespace zelvo
