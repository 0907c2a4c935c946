// The small views the location card and the chooser rows share: the country flag and the chips (mode
// and availability badges, the latency pill); clamped texts come from app/shell/ui.
#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/connection/locations/server_entry.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/painters/country_flag_painter.h"
#include "app/shell/ui/painters/painter_view.h"

class QHBoxLayout;

namespace zelvo {

class AppLocalizations;

// The status colours of the location views.
namespace location_colours {
inline const QColor kZelvo5g{0x25, 0x63, 0xEB};        // blue badge
inline const QColor kGaming{0x7C, 0x3A, 0xED};         // violet badge
inline const QColor kNotConnectable{0xEF, 0x44, 0x44};  // red badge
inline const QColor kLatencyUnknown{0x71, 0x71, 0x7A};
inline const QColor kLatencyGood{0x16, 0xA3, 0x4A};     // up to 49 ms
inline const QColor kLatencyFair{0xCA, 0x8A, 0x04};     // 50 to 99 ms
inline const QColor kLatencySlow{0xEA, 0x58, 0x0C};     // 100 to 149 ms
inline const QColor kLatencyBad{0xDC, 0x26, 0x26};      // from 150 ms
inline const QColor kSelected{0x22, 0xC5, 0x5E};        // the chosen row's highlight and check
}  // namespace location_colours

// A country's flag in a box of a fixed size.
class CountryFlagView : public PainterView<CountryFlagPainter> {
public:
    CountryFlagView(const QString& code, int width, int height, QWidget* parent = nullptr);
    void setCode(const QString& code) { setPainter(CountryFlagPainter(code)); }
};

// A rounded chip: the text in `colour` on `colour` at `fillOpacity`.
class LocationChip : public QWidget {
    Q_OBJECT
public:
    explicit LocationChip(QWidget* parent = nullptr);
    void setContent(const QString& text, const QColor& colour, double fillOpacity);
    QString text() const { return text_; }
    QColor colour() const { return colour_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor colour_;
    double fillOpacity_ = 0.12;
};

// "..." in grey while the latency is unknown, else "<ms> ms" in the colour of its tier.
void showLatency(LocationChip& chip, const ServerEntry& entry);

// The badges of an entry in a row: "Zelvo 5G" for ZELVO_5G, Gaming for GAMING, "Not connectable" when
// over quota or not connectable; hidden when there are none.
class LocationBadgeRow : public QWidget {
    Q_OBJECT
public:
    explicit LocationBadgeRow(QWidget* parent = nullptr);
    void setEntry(const ServerEntry& entry, bool dark, const AppLocalizations& texts);
    QList<LocationChip*> badges() const;

private:
    QHBoxLayout* layout_;
};

}  // namespace zelvo
