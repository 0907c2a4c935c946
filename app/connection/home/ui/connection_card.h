// The connection card: header, status pill, connect button, traffic badge, status text, session time,
// the selected location and the Disconnect button, over a gradient in the colours of the connection
// phase with twinkling stars behind.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/account/snapshot/traffic_plan.h"
#include "app/connection/home/ui/home_presentation.h"
#include "app/connection/locations/server_entry.h"
#include "app/shell/ui/painters/country_flag_painter.h"
#include "app/shell/ui/painters/painter_view.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/scheduler.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace zelvo {

class BirdView;
class ConnectButton;
class ElidedText;
class StarFieldView;
class StatusPill;
class TrafficBadge;
class ValuePill;

// What the card shows: the controller's flags and the account's traffic plan.
struct ConnectionCardInputs {
    bool connected = false;
    bool busy = false;
    bool disconnecting = false;
    std::optional<ServerEntry> selected;
    std::int64_t connectedSeconds = 0;
    bool connectionUnstable = false;
    TrafficPlanState trafficPlan;
};

class ConnectionCard : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kWideStars = 16;
    static constexpr int kNarrowStars = 12;
    static constexpr int kCornerRadius = 28;

    explicit ConnectionCard(std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);

    void setInputs(const ConnectionCardInputs& inputs);
    const ConnectionCardInputs& inputs() const { return inputs_; }
    // Wide: rounded corners and more stars.
    void setWide(bool wide);
    // Whether the settings and profile buttons have something to open.
    void setHeaderActions(bool settings, bool profile);
    bool wide() const { return wide_; }
    VisiblePhase phase() const;

    ConnectButton* connectButton() const { return connectButton_; }
    StarFieldView* stars() const { return stars_; }
    // How many times the gradient under the button was drawn into its picture: once per size, phase and
    // width class, then reused.
    int backgroundPictures() const { return backgroundPictures_; }

signals:
    void connectPressed();
    void disconnectPressed();
    void settingsPressed();
    void profilePressed();

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followOpacity();
    // The gradient behind everything, over the parts of `area` (the card's own coordinates) in bands.
    void paintGradient(QPainter& painter, const QRegion& area);
    // The card without its rounded corners.
    QRegion squarePart() const;
    // The gradient under the connect button, drawn once per place, size, colours and corners: every
    // frame of the button (twenty a second) repaints part of it. Elsewhere only a twinkling star or a
    // changed text repaints, and the gradient is drawn there.
    const QPixmap& background();

    ConnectionCardInputs inputs_;
    bool wide_ = false;
    QPixmap background_;
    QRect backgroundArea_;
    VisiblePhase backgroundPhase_ = VisiblePhase::disconnected;
    bool backgroundWide_ = false;
    int backgroundPictures_ = 0;
    StarFieldView* stars_;
    BirdView* mini_;
    QLabel* title_;
    QToolButton* settings_;
    QToolButton* profile_;
    StatusPill* statusPill_;
    ConnectButton* connectButton_;
    TrafficBadge* trafficBadge_;
    QLabel* statusText_;
    QLabel* sessionTime_;
    QWidget* locationRow_;
    PainterView<CountryFlagPainter>* flag_;
    ElidedText* locationTitle_;
    ValuePill* latency_;
    QPushButton* disconnect_;
};

}  // namespace zelvo
