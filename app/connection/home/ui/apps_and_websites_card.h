// The "Apps and websites" card of the home screen's location panel: a header and two sections that
// open and close, "Open directly" (the direct regions and the entry to the exceptions sheet) and "VPN
// by app" (the per-application switch, the mode, the selected applications and the entry to the
// picker). It shows the routing choices of HomePageState and turns presses into its handlers; every
// editing control is disabled while connected, while the sections still open and close.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "app/routing/apps/installed_app.h"
#include "app/routing/ui/routing_views.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvo {

class ClampedText;
class HomePageState;

// A tinted rounded square with a glyph drawn by `paintGlyph` inside the given box.
class GlyphSquare : public QWidget {
public:
    GlyphSquare(int size, QColor tint, std::function<void(QPainter&, const QRectF&)> paintGlyph, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    std::function<void(QPainter&, const QRectF&)> paintGlyph_;
};

// One collapsible section: a header (icon, title, subtitle of two lines at most, a chevron that turns
// half a turn over 180 ms) that toggles on a click anywhere, and a body that grows or shrinks over
// 220 ms (ease-out cubic) while it fades over 160 ms.
class RoutingSectionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChevronMs = 180;
    static constexpr int kResizeMs = 220;
    static constexpr int kFadeMs = 160;

    RoutingSectionCard(GlyphSquare* icon, QWidget* body, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }
    QWidget* header() const { return header_; }
    QWidget* body() const { return body_; }
    // How far the body is open (0..1).
    double openness() const { return open_->value(); }

signals:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOpenness(double value);

    QWidget* header_;
    QLabel* title_;
    ClampedText* subtitle_;
    QWidget* chevron_;
    QWidget* body_;
    QGraphicsOpacityEffect* fade_;
    EasedValue* open_;
    EasedValue* opacity_;
    EasedValue* turn_;
    bool expanded_ = false;
};

// A two-state switch drawn as a rounded track with a knob.
class SwitchControl : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchControl(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A mode option of the selector: its label in a rounded frame, highlighted while selected.
class AppBypassModeOption : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppBypassModeOption(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// One selected application: its icon (36, radius 10), its name in bold and its detail (two lines
// each), and a remove button, dimmed and inactive when the row may not remove.
class SelectedAppRow : public QWidget {
    Q_OBJECT
public:
    SelectedAppRow(const QString& name, const QString& detail, std::optional<QByteArray> iconBytes,
                   std::optional<IconFuture> iconLoad, bool removable, QWidget* parent = nullptr);
    QString name() const;
    QString detail() const;
    QToolButton* removeButton() const { return remove_; }

signals:
    void removeRequested();

private:
    ClampedText* name_;
    ClampedText* detail_;
    QToolButton* remove_;
};

class AppsAndWebsitesCard : public ScreenView {
    Q_OBJECT
public:
    explicit AppsAndWebsitesCard(HomePageState& state, QWidget* parent = nullptr);

    RoutingSectionCard* directSection() const { return direct_; }
    RoutingSectionCard* appSection() const { return apps_; }
    RegionChipsRow* regions() const { return regions_; }
    QLabel* regionsSummary() const { return regionsSummary_; }
    QPushButton* configureButton() const { return configure_; }
    SwitchControl* perAppSwitch() const { return switch_; }
    QWidget* perAppRow() const { return switchRow_; }
    QWidget* modeSelector() const { return modeSelector_; }
    AppBypassModeOption* bypassOption() const { return bypassOption_; }
    AppBypassModeOption* vpnOnlyOption() const { return vpnOnlyOption_; }
    QLabel* hint() const { return hint_; }
    const std::vector<SelectedAppRow*>& appRows() const { return rows_; }
    QProgressBar* loadingBar() const { return loading_; }
    QPushButton* chooseAppsButton() const { return chooseApps_; }

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildRows();

    HomePageState& state_;
    QLabel* title_;
    QLabel* subtitle_;
    RoutingSectionCard* direct_;
    RoutingSectionCard* apps_;
    QWidget* regionsPanel_;
    QLabel* regionsTitle_;
    QLabel* regionsSummary_;
    RegionChipsRow* regions_;
    QPushButton* configure_;
    QWidget* switchRow_;
    QLabel* switchTitle_;
    QLabel* switchSubtitle_;
    SwitchControl* switch_;
    QWidget* modeSelector_;
    AppBypassModeOption* bypassOption_;
    AppBypassModeOption* vpnOnlyOption_;
    QLabel* hint_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    std::vector<SelectedAppRow*> rows_;
    QProgressBar* loading_;
    QPushButton* chooseApps_;
    // What the rows were built from, so that a change elsewhere does not rebuild them.
    std::vector<std::string> rowIds_;
    std::size_t rowKnownApps_ = 0;
    bool rowsRemovable_ = false;
    bool rowsBuilt_ = false;
    std::vector<Subscription> subscriptions_;
};

}  // namespace zelvo
