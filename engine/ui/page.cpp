/*
 * Carries a page's single outcome to its pusher, either given on finish or abandoned at the latest
 * on destruction.
 */
#include "engine/ui/page.h"

#include "engine/ui/navigator.h"

namespace zelvo {

Page::Page(QWidget* parent) : QWidget(parent) {}

Page::~Page() { result_.abandon(); }

void Page::finishWith(std::any result) {
    if (result_.isDone()) return;
    // Completed before the signal: the navigator's handler calls abandonResult(), which would
    // otherwise win and drop the value.
    result_.complete(std::move(result));
    emit finished(this);
}

void Page::abandonResult() { result_.abandon(); }

void Page::leaveNavigator() {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(up)) {
            // A page covered by another stays, since pop() would remove the top page instead.
            if (navigator->currentPage() == this) navigator->pop();
            return;
        }
    }
    abandonResult();
}

}  // namespace zelvo
