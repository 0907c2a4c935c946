#include "engine/ui/navigator.h"

#include <algorithm>

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

// A page pushed while sheets are open over the window shows above them: the sheets a push hid, kept
// on the navigator, each set shown again once the stack is shallower than its depth.
class HiddenSheets : public QObject {
public:
    struct Entry {
        std::size_t depth;
        std::vector<QPointer<ModalSheet>> sheets;
    };

    explicit HiddenSheets(QObject* parent) : QObject(parent) {}
    std::vector<Entry> entries;
    // Sheets still open when a page left: they belong to no page of the stack any more (a page swap
    // leaves a dialog open for its waiting coroutine) and stay in view.
    std::vector<QPointer<ModalSheet>> leftOpen;
};

HiddenSheets* hiddenSheetsOf(QObject* navigator, bool make = false) {
    for (QObject* child : navigator->children())
        if (auto* hidden = dynamic_cast<HiddenSheets*>(child)) return hidden;
    return make ? new HiddenSheets(navigator) : nullptr;
}

bool isShownSheet(const ModalSheet* sheet) { return !sheet->isEnded() && sheet->isVisible(); }

void noteSheetsLeftOpen(QWidget* navigator) {
    HiddenSheets* hidden = nullptr;
    for (auto* sheet : navigator->window()->findChildren<ModalSheet*>(Qt::FindDirectChildrenOnly)) {
        if (!isShownSheet(sheet) || sheet->isAncestorOf(navigator)) continue;
        if (!hidden) hidden = hiddenSheetsOf(navigator, true);
        hidden->leftOpen.emplace_back(sheet);
    }
}

void hideSheetsBelow(QWidget* navigator, std::size_t depth) {
    HiddenSheets::Entry entry{depth, {}};
    HiddenSheets* hidden = hiddenSheetsOf(navigator);
    if (hidden)
        std::erase_if(hidden->leftOpen, [](const QPointer<ModalSheet>& sheet) { return !sheet || sheet->isEnded(); });
    for (auto* sheet : navigator->window()->findChildren<ModalSheet*>(Qt::FindDirectChildrenOnly)) {
        // A sheet that holds this navigator stays: its pages are inside it.
        if (!isShownSheet(sheet) || sheet->isAncestorOf(navigator)) continue;
        if (hidden && std::find(hidden->leftOpen.begin(), hidden->leftOpen.end(), sheet) != hidden->leftOpen.end())
            continue;
        sheet->hide();
        entry.sheets.emplace_back(sheet);
    }
    if (entry.sheets.empty()) return;
    if (!hidden) hidden = hiddenSheetsOf(navigator, true);
    hidden->entries.push_back(std::move(entry));
}

void showSheetsAbove(QWidget* navigator, std::size_t depth) {
    HiddenSheets* hidden = hiddenSheetsOf(navigator);
    if (!hidden) return;
    while (!hidden->entries.empty() && hidden->entries.back().depth > depth) {
        const HiddenSheets::Entry entry = std::move(hidden->entries.back());
        hidden->entries.pop_back();
        // In the order they stood: the last one on top, with the keys.
        for (const auto& sheet : entry.sheets)
            if (sheet && !sheet->isEnded()) sheet->open();
    }
}

}  // namespace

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
    hideSheetsBelow(this, pages_.size());
    if (auto* p = qobject_cast<Page*>(page)) connect(p, &Page::finished, this, [this](Page* done) { remove(done); });
    // A page deleted by someone else must not stay on the stack as a dangling pointer.
    connect(page, &QObject::destroyed, this, [this](QObject* gone) {
        auto it = std::find(pages_.begin(), pages_.end(), gone);
        if (it == pages_.end() || it == pages_.begin()) return;
        const bool wasCurrent = (it + 1 == pages_.end());
        pages_.erase(it);
        noteSheetsLeftOpen(this);
        showSheetsAbove(this, pages_.size());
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
    if (wasCurrent) stack_->setCurrentWidget(currentPage());
    noteSheetsLeftOpen(this);
    showSheetsAbove(this, pages_.size());
    if (wasCurrent) emit currentPageChanged(currentPage());
}

}  // namespace zelvo
