#include "engine/ui/page.h"

namespace zelvo {

Page::Page(QWidget* parent) : QWidget(parent) {}

Page::~Page() { result_.abandon(); }

void Page::finishWith(std::any result) {
    if (result_.isDone()) return;
    result_.complete(std::move(result));
    emit finished(this);
}

void Page::abandonResult() { result_.abandon(); }

}  // namespace zelvo
