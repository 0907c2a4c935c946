/*
 * Keeps one widget at a time in a margin-free layout: the product name label first, then whatever
 * run() is given.
 */
#include "app/shell/frame/root_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/theme/app_theme.h"

namespace zelvo {

RootView::RootView(QWidget* parent) : QWidget(parent) {
    setObjectName("rootView");
    applyAppTheme(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(this);
    title->setObjectName("productName");
    title->setTextFormat(Qt::PlainText);
    title->setText(kProductName);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    splash_ = title;
}

// A null `app` changes nothing. The previous app widget is deleted first, so `app` must be a
// different one.
void RootView::run(QWidget* app) {
    if (!app) return;
    delete app_;
    delete splash_;
    splash_ = nullptr;
    app_ = app;
    layout()->addWidget(app_);
    app_->show();
}

}  // namespace zelvo
