/*
 * Places the connection card and the location panel in one scrolling content widget and passes
 * data between them and the owner. Inputs go down through setInputs(), which gives each part only
 * its share; presses come up as signals forwarded unchanged. The width from each resize decides
 * whether the two stand side by side or stacked.
 */
#include "app/connection/home/ui/home_page_view.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/scrolling_column.h"

namespace zelvo {

HomePageView::HomePageView(std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent),
      scroll_(new PageScrollArea(this)),
      content_(new QWidget),
      layout_(new QBoxLayout(QBoxLayout::TopToBottom, content_)),
      card_(new ConnectionCard(std::move(scheduler), content_)),
      panel_(new LocationPanel(content_)) {
    setObjectName("homePage");
    scroll_->setWidget(content_);
    // Must follow setWidget(), which switches the content's background filling on. With it off
    // here and on the viewport, what lies behind the page shows through.
    content_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(card_, 0, Qt::AlignTop);
    layout_->addWidget(panel_, 1, Qt::AlignTop);

    connect(card_, &ConnectionCard::connectPressed, this, &HomePageView::connectPressed);
    connect(card_, &ConnectionCard::disconnectPressed, this, &HomePageView::disconnectPressed);
    connect(card_, &ConnectionCard::settingsPressed, this, &HomePageView::settingsPressed);
    connect(card_, &ConnectionCard::profilePressed, this, &HomePageView::profilePressed);
}

void HomePageView::setInputs(const HomeViewInputs& inputs) {
    // Both braced lists are filled by position, so their order must follow the fields of the
    // card's and the panel's input types.
    card_->setInputs({inputs.connected, inputs.busy, inputs.disconnecting, inputs.selected, inputs.connectedSeconds,
                      inputs.connectionUnstable, inputs.trafficPlan});
    panel_->setInputs({inputs.connected, inputs.serversLoading, inputs.servers, inputs.selected, inputs.statusNote});
}

void HomePageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setWide(event->size().width() >= kWideFrom);
}

void HomePageView::setWide(bool wide) {
    // Resizes come in streams; only crossing the limit rearranges anything. wide_ starts false,
    // matching the stacked layout the constructor builds.
    if (wide == wide_) return;
    wide_ = wide;
    card_->setWide(wide);
    const int margin = wide ? spacing::kLarge : 0;
    layout_->setContentsMargins(margin, margin, margin, margin);
    layout_->setSpacing(wide ? spacing::kLarge : 0);
    layout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side each takes half; one over the other, the panel follows the card directly.
    layout_->setStretchFactor(card_, wide ? 1 : 0);
}

}  // namespace zelvo
