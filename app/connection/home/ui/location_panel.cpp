/*
 * Draws the location section of the home page from one set of inputs. The panel keeps a copy of
 * them, hands them to its summary row, then settles which slots are visible and writes its texts.
 * Three widgets can be slotted in later; from top to bottom the column runs heading, summary,
 * location card, traffic row, note, routing card and spare height. Both classes write their texts
 * in retranslate from the stored inputs, so the same code serves new inputs and a change of
 * language.
 */
#include "app/connection/home/ui/location_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/connection/home/ui/home_chips.h"
#include "app/connection/home/ui/home_presentation.h"
#include "app/connection/locations/location_title.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo {
namespace {

constexpr int kFlagWidth = 34;
constexpr int kFlagHeight = 24;
constexpr double kTileRadius = 18;

}  // namespace

LocationSummary::LocationSummary(QWidget* parent)
    : ScreenView(parent),
      row_(new QWidget(this)),
      flag_(new PainterView<CountryFlagPainter>(CountryFlagPainter(""), row_)),
      title_(new ElidedText(row_)),
      badges_(new RouteBadges(row_)),
      latency_(new LatencyPill(row_)),
      message_(new QLabel(this)) {
    setObjectName("locationSummary");
    flag_->setFixedSize(kFlagWidth, kFlagHeight);
    title_->setObjectName("summaryTitle");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    message_->setObjectName("summaryMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setForegroundRole(QPalette::PlaceholderText);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(spacing::kSmall / 2);
    texts->addWidget(title_);
    texts->addWidget(badges_);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    row->addWidget(flag_, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(latency_, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    message_->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    layout->addWidget(row_);
    layout->addWidget(message_);
    // Empty inputs give a definite first state: nothing loading and no servers, so the row is
    // hidden and the message says that locations are unavailable.
    setInputs({});
}

void LocationSummary::setInputs(const LocationPanelInputs& inputs) {
    inputs_ = inputs;
    retranslateNow();
}

void LocationSummary::retranslate(const AppLocalizations& texts) {
    // A selection wins even when the server list is empty; without one the first server stands in,
    // and with neither the pointer is null. It points into inputs_, so it must not be kept beyond
    // this call.
    const ServerEntry* shown = inputs_.selected ? &*inputs_.selected
                               : inputs_.servers.empty() ? nullptr
                                                         : &inputs_.servers.front();
    // Exactly one of the row and the message is shown. Loading comes first, so even a known
    // selection gives way to the dots while servers load.
    row_->setVisible(!inputs_.serversLoading && shown);
    message_->setVisible(inputs_.serversLoading || !shown);
    if (inputs_.serversLoading) {
        message_->setText(QStringLiteral("..."));
    } else if (!shown) {
        message_->setText(pick(texts, {"Locations are temporarily unavailable", "Локации временно недоступны",
                                       "位置暂时不可用", "المواقع غير متاحة مؤقتاً"}));
    } else {
        flag_->setPainter(CountryFlagPainter(QString::fromStdString(shown->code)));
        title_->setText(locationTitle(*shown, texts));
        badges_->setEntry(*shown, true, texts);
        latency_->setEntry(*shown);
    }
}

// Fills only the rounded tile; the row and the message are child widgets, which Qt paints on top
// afterwards.
void LocationSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
}

LocationPanel::LocationPanel(QWidget* parent)
    : ScreenView(parent),
      layout_(new QVBoxLayout(this)),
      title_(new QLabel(this)),
      count_(new QLabel(this)),
      summary_(new LocationSummary(this)),
      note_(new QLabel(this)) {
    setObjectName("locationPanel");
    title_->setObjectName("panelTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    count_->setObjectName("locationCount");
    count_->setTextFormat(Qt::PlainText);
    count_->setForegroundRole(QPalette::PlaceholderText);
    note_->setObjectName("statusNote");
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    QPalette error = note_->palette();
    // QLabel draws its text in the WindowText role, so changing that one role is enough to colour
    // the note.
    error.setColor(QPalette::WindowText, appColorScheme().error);
    note_->setPalette(error);

    layout_->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    layout_->setSpacing(spacing::kMedium);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(spacing::kMedium);
    heading->addWidget(title_, 1);
    heading->addWidget(count_, 0, Qt::AlignTop);
    layout_->addLayout(heading);
    layout_->addWidget(summary_);
    layout_->addWidget(note_);
    layout_->addStretch();
    setInputs({});
}

void LocationPanel::setInputs(const LocationPanelInputs& inputs) {
    inputs_ = inputs;
    summary_->setInputs(inputs);
    placeSlots();
    retranslateNow();
}

void LocationPanel::setLocationCard(QWidget* card) {
    // Deleting the old card also takes it out of the layout. The summary keeps its layout place
    // while hidden, so its index still marks where the new card goes; a null card brings the
    // summary back.
    delete card_;
    card_ = card;
    if (card_) layout_->insertWidget(layout_->indexOf(summary_) + 1, card_);
    placeSlots();
}

void LocationPanel::setTrafficStatsRow(QWidget* row) {
    delete trafficStats_;
    trafficStats_ = row;
    // Inserting at the note's own index pushes the note down, so the row lands directly above it.
    if (trafficStats_) layout_->insertWidget(layout_->indexOf(note_), trafficStats_);
    placeSlots();
}

void LocationPanel::setRoutingCard(QWidget* card) {
    delete routingCard_;
    routingCard_ = card;
    // One past the note and before the closing stretch. No input governs this card's visibility,
    // so placeSlots is not called here.
    if (routingCard_) layout_->insertWidget(layout_->indexOf(note_) + 1, routingCard_);
}

// Runs for new inputs as well as for a new card or row, so a traffic row added while already
// connected with a selection is shown without waiting for the next inputs.
void LocationPanel::placeSlots() {
    summary_->setVisible(card_ == nullptr);
    if (trafficStats_) trafficStats_->setVisible(inputs_.connected && inputs_.selected.has_value());
}

void LocationPanel::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, {"Choose location", "Выбрать локацию", "选择服务器", "اختر خادما"}));
    count_->setText(pick(texts, {"Locations: ", "Локации: ", "位置：", "المواقع: "}) +
                    QString::number(inputs_.servers.size()));
    // Written in the language shown now, so a note already up follows a change of language.
    const bool shown = showsStatusNote(inputs_.statusNote);
    note_->setVisible(shown);
    note_->setText(shown ? statusNoteText(inputs_.statusNote, texts) : QString());
}

}  // namespace zelvo
