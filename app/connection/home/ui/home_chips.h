// The chips of the home screen: value and latency pills, route badges, the status pill and the
// traffic badge. Each is a rounded box with an optional icon and one text; the owner sets its content.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/connection/home/ui/home_icons.h"
#include "app/connection/home/ui/home_presentation.h"
#include "app/connection/locations/server_entry.h"

class QLabel;

namespace zelvo {

class AppLocalizations;
class WrapLayout;

class Chip : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QColor text;
        QColor fill;
        QColor border;  // none when invalid
        HomeIcon icon = HomeIcon::none;
        QColor iconColour;
    };

    explicit Chip(QWidget* parent = nullptr);

    void setContent(const QString& text, const Style& style);
    QString text() const;
    const Style& style() const { return style_; }
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* icon_;
    QLabel* label_;
    Style style_;
};

// Text in its colour on the colour at 12 %.
class ValuePill : public Chip {
    Q_OBJECT
public:
    explicit ValuePill(QWidget* parent = nullptr);
    void setValue(const QString& text, const QColor& colour);
    QColor colour() const { return colour_; }

private:
    QColor colour_;
};

// A location's latency: "..." until measured, else its tier's colour.
class LatencyPill : public ValuePill {
    Q_OBJECT
public:
    explicit LatencyPill(QWidget* parent = nullptr);
    void setEntry(const ServerEntry& entry);
};

// Text in its colour on the colour at 22 % (emphasised: the dark theme) or 12 %.
class RouteBadge : public Chip {
    Q_OBJECT
public:
    RouteBadge(const QString& label, const QColor& colour, bool emphasised, QWidget* parent = nullptr);
    QColor colour() const { return colour_; }

private:
    QColor colour_;
};

// The route badges of a location in a wrapping row; hidden when it has none.
class RouteBadges : public QWidget {
    Q_OBJECT
public:
    explicit RouteBadges(QWidget* parent = nullptr);
    void setEntry(const ServerEntry& entry, bool dark, const AppLocalizations& texts);
    QList<RouteBadge*> badges() const;

private:
    WrapLayout* layout_;
};

// The connection phase as a chip: icon, text and colour by phase.
class StatusPill : public Chip {
    Q_OBJECT
public:
    explicit StatusPill(QWidget* parent = nullptr);
    void setPhase(VisiblePhase phase, const AppLocalizations& texts);
    QColor colour() const { return colour_; }

private:
    QColor colour_;
};

// The account's traffic: ended, low, or the balance in GB.
class TrafficBadge : public Chip {
    Q_OBJECT
public:
    explicit TrafficBadge(QWidget* parent = nullptr);
    void setPlan(const TrafficPlanState& plan, bool selectedQuotaExceeded, const AppLocalizations& texts);
    QColor colour() const { return colour_; }

private:
    QColor colour_;
};

// One line of text cut with an ellipsis when it does not fit (a location's title).
class ElidedText : public QWidget {
    Q_OBJECT
public:
    explicit ElidedText(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // What is drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace zelvo
