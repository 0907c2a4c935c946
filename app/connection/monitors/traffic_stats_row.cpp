/*
 * Shows ping, download and upload as three tiles on a rounded panel. Traffic snapshots arrive
 * through a subscription to the monitor, and the ping arrives through setLatency() from a binding
 * that follows the selected location. Both paths, and a change of language, end in render(), which
 * redraws all three values from the stored state and not from the update that triggered it, so the
 * order of updates does not matter.
 */
#include "app/connection/monitors/traffic_stats_row.h"

#include <QGridLayout>
#include <QPainter>

#include "app/connection/home/home_page_state.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/connection/monitors/connection_status_colours.h"
#include "app/connection/monitors/traffic_speed_text.h"
#include "engine/core/errors.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo {
namespace {

const LocalizedText kPing{"Ping", "Пинг", "Ping", "Ping"};
const LocalizedText kDownload{"Download", "Загрузка", "下载", "التنزيل"};
const LocalizedText kUpload{"Upload", "Отдача", "上传", "الرفع"};

constexpr int kTileRadius = 14;

// Only the text role changes, on a copy of the label's own palette, so its other colours stay as
// they were.
void colour(ClampedText* label, const QColor& c) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

}  // namespace

TrafficStatsRow::TrafficStatsRow(ObservableView<TrafficStatsSnapshot> stats, QWidget* parent)
    : ScreenView(parent), stats_(stats) {
    setObjectName("trafficStatsRow");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    grid->setHorizontalSpacing(spacing::kSmall);
    grid->setVerticalSpacing(2);
    // Fills one grid column, with the value above its label, and hands both widgets back through
    // the reference parameters. The row is their Qt parent and deletes them. Equal stretch shares
    // spare width evenly between the columns.
    auto tile = [&](int column, const char* name, ClampedText*& value, ClampedText*& label) {
        value = new ClampedText(1, this);
        value->setObjectName(QString(name) + "Value");
        QFont bold = value->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.1);
        value->setFont(bold);
        value->setCentred(true);
        // Values such as "12 Mbps" keep the number before the unit even when the interface runs
        // right to left.
        value->setTextDirection(Qt::LeftToRight);
        label = new ClampedText(1, this);
        label->setObjectName(QString(name) + "Label");
        label->setCentred(true);
        label->setForegroundRole(QPalette::PlaceholderText);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
        grid->addWidget(value, 0, column);
        grid->addWidget(label, 1, column);
        grid->setColumnStretch(column, 1);
    };
    tile(0, "ping", pingValue_, pingLabel_);
    tile(1, "download", downloadValue_, downloadLabel_);
    tile(2, "upload", uploadValue_, uploadLabel_);
    // The tiles must exist before this, because render() writes to their labels.
    subscription_ = stats_.subscribe([this](const TrafficStatsSnapshot&) { render(); });
    retranslateNow();
}

void TrafficStatsRow::setLatency(std::optional<int> latencyMs) {
    latencyMs_ = latencyMs;
    render();
}

void TrafficStatsRow::retranslate(const AppLocalizations& texts) {
    pingLabel_->setText(pick(texts, kPing));
    downloadLabel_->setText(pick(texts, kDownload));
    uploadLabel_->setText(pick(texts, kUpload));
    // The speed units depend on the language, so the values are redrawn along with the labels.
    render();
}

void TrafficStatsRow::render() {
    AppLanguage language = AppLanguage::en;
    // Returning early loses nothing: the ping stays in latencyMs_ and the speeds in the
    // observable, ready for the next render().
    try {
        language = AppLocalizations::of(this).language();
    } catch (const StateError&) {
        return;  // not under the frame yet: the frame's language change draws it
    }
    if (latencyMs_) {
        pingValue_->setText(QString::number(*latencyMs_) + QStringLiteral(" ms"));
        // The limit itself counts as long: 49 ms is green, 50 ms is amber.
        colour(pingValue_, *latencyMs_ < 50 ? connection_colours::good() : connection_colours::warning());
    } else {
        pingValue_->setText(QStringLiteral("..."));
        // The grey comes from the row's palette on each call, which replaces the green or amber
        // that an earlier ping left on the label.
        colour(pingValue_, palette().color(QPalette::PlaceholderText));
    }
    const TrafficStatsSnapshot& s = stats_.value();
    downloadValue_->setText(formatTrafficSpeed(s.downloadMbps, language));
    colour(downloadValue_, connection_colours::download());
    uploadValue_->setText(formatTrafficSpeed(s.uploadMbps, language));
    colour(uploadValue_, connection_colours::upload());
}

void TrafficStatsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(rect(), kTileRadius, kTileRadius);
}

namespace {

// Keeps the row's ping on the home screen's selected location while the row lives.
class SelectedLatencyBinding : public QObject {
public:
    // As a child of the row it is deleted together with it, which bounds the use of the raw row
    // pointer in the callback.
    SelectedLatencyBinding(TrafficStatsRow* row, HomePageState& state) : QObject(row) {
        auto apply = [row](const HomeLocations& locations) {
            // No selected location and a location without a measured ping both clear the value,
            // which then shows as "...".
            row->setLatency(locations.selected ? locations.selected->latencyMs : std::nullopt);
        };
        // The current selection is applied by hand so that the row has its ping at once, without
        // waiting for the next change.
        apply(state.locations().value());
        subscription_ = state.locations().subscribe(apply);
    }

private:
    Subscription subscription_;
};

}  // namespace

TrafficStatsRow* createHomeTrafficStatsRow(HomePageState& state, TrafficStatsMonitor& monitor, QWidget* parent) {
    auto* row = new TrafficStatsRow(monitor.stats(), parent);
    // The pointer is not kept because the row owns the binding.
    new SelectedLatencyBinding(row, state);
    return row;
}

}  // namespace zelvo
