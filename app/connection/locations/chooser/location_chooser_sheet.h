// The location chooser: a bottom sheet with a drag handle, a title and subtitle, and one row per
// location in list order. Each row shows the flag, the title, the mode label, the badges and the
// latency; the selected one is highlighted in green with a check mark. Every location is offered, also
// those that cannot be used now. Tapping a row ends the sheet with that location.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/connection/locations/server_entry.h"
#include "app/shell/ui/screen_view.h"
#include "engine/ui/modal_sheet.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class ClampedText;
class CountryFlagView;
class LocationBadgeRow;
class LocationChip;

class LocationRow : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kFlagTile = 48;
    static constexpr int kFlagWidth = 32;
    static constexpr int kFlagHeight = 22;

    LocationRow(ServerEntry entry, bool selected, QWidget* parent = nullptr);
    const ServerEntry& entry() const { return entry_; }
    bool selected() const { return selected_; }
    QWidget* checkMark() const { return check_; }

signals:
    void chosen(const ServerEntry& entry);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ServerEntry entry_;
    bool selected_;
    bool pressed_ = false;
    QWidget* flagTile_;
    ClampedText* title_;
    ClampedText* mode_;
    LocationBadgeRow* badges_;
    LocationChip* latency_;
    QWidget* check_;
};

class LocationChooserSheet : public ScreenView {
    Q_OBJECT
public:
    static constexpr double kMaxHeightShare = 0.78;
    static constexpr int kHandleWidth = 44;
    static constexpr int kHandleHeight = 5;
    static constexpr int kRowGap = 10;

    LocationChooserSheet(const std::vector<ServerEntry>& servers, std::optional<std::int64_t> selectedId,
                         QWidget* parent = nullptr);
    QList<LocationRow*> rows() const;
    // Caps the sheet at 78 % of `screen`'s height, less `reserved` (the frame around the sheet), now
    // and whenever `screen` is resized.
    void followHeightOf(QWidget* screen, int reserved);

signals:
    void chosen(const ServerEntry& entry);

protected:
    void retranslate(const AppLocalizations& texts) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLimit();

    QPointer<QWidget> screen_;
    int reserved_ = 0;
    QLabel* title_;
    QLabel* subtitle_;
    QScrollArea* scroll_;
};

// Shows the chooser over `host`'s window; the chosen location, or none when it is dismissed.
QCoro::Task<std::optional<ServerEntry>> showLocationChooserSheet(QWidget* host, std::vector<ServerEntry> servers,
                                                                 std::optional<std::int64_t> selectedId);

}  // namespace zelvo
