// The pieces of the profile's billing sections. Each is a plain view: it shows the values it is given
// (present) and calls the actions given with them; it reads no store. The sections in
// profile_sections.h fill them.
//
//   InfoRow                 an icon, a label and a value at the end; a divider under it on request.
//   SettingSwitchRow        an icon (green when on), a title over a state line, and a switch, or a
//                           small progress indicator while busy. The switch shows the given value and
//                           asks the change action for the other one; without an action it is disabled.
//   SubscriptionStatusChip  "Active" in green or "Inactive" in orange.
//   TrafficStat             a label over a value.
//   NoteBox                 an info icon and a wrapped text in a tinted box.
//   BalanceCard             the balance with its title, and the "History" (outlined) and "Top up
//                           account" (filled) buttons: on one row, History first, when the card is at
//                           least 420 wide, else stacked full width, History above.
//   TrafficPackageRow       a package: its title (at most two lines), credited GB and gift, its price
//                           and a filled "Buy" button, enabled only when the package can be bought.
//   TrafficSection          the Zelvo 5G traffic: a heading with the state line in the accent colour,
//                           a bar 8 high filled to the remaining share, "Available" and "Used", the
//                           note on billed modes, the auto top-up switch, and the packages on offer.
//
// The app has one (dark) theme, so the views take no theme flag.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/account/snapshot/traffic_plan.h"
#include "app/api/facades/traffic_package_view.h"
#include "app/shell/ui/screen_view.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

class BusyIndicator;
class ClampedText;
class SettingsSwitch;

// The small line icons of the profile's sections.
enum class ProfileIcon { wallet, tag, coin, calendar, renew, bolt, users, link, gift, copy, info };
QPixmap profileIconPixmap(ProfileIcon icon, const QColor& colour, int size, qreal devicePixelRatio);

// The status colours of the sections.
QColor profileActiveGreen();
QColor profileInactiveOrange();

// A button as the sections draw them: filled in the primary colour, or outlined.
QPushButton* profileButton(QWidget* parent, const char* name, bool filled);

struct InfoRowValues {
    ProfileIcon icon = ProfileIcon::info;
    QString label;
    QString value;
    bool bottomDivider = false;
    bool trailingGap = false;
    // The value reads left to right whatever the language (codes, amounts).
    bool valueLeftToRight = false;
};

class InfoRow : public QWidget {
    Q_OBJECT
public:
    explicit InfoRow(QWidget* parent = nullptr);
    void present(const InfoRowValues& values);
    QLabel* label() const { return label_; }
    QLabel* value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InfoRowValues values_;
    QLabel* icon_;
    QLabel* label_;
    QLabel* value_;
};

struct SettingSwitchValues {
    ProfileIcon icon = ProfileIcon::renew;
    bool value = false;
    bool busy = false;
    bool known = true;
    QString title;
    QString loadingText;
    QString onText;
    QString offText;
    // Takes the new value; empty: the switch is disabled.
    std::function<void(bool)> onChanged;
};

class SettingSwitchRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingSwitchRow(QWidget* parent = nullptr);
    void present(SettingSwitchValues values);
    SettingsSwitch* toggle() const { return switch_; }
    BusyIndicator* busyIndicator() const { return busy_; }
    QLabel* title() const { return title_; }
    QLabel* stateLine() const { return state_; }

private:
    SettingSwitchValues values_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* state_;
    SettingsSwitch* switch_;
    BusyIndicator* busy_;
};

class SubscriptionStatusChip : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionStatusChip(QWidget* parent = nullptr);
    void present(bool active, const QString& activeText, const QString& inactiveText);
    QString text() const { return text_; }
    bool active() const { return active_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_ = false;
    QString text_;
};

class TrafficStat : public QWidget {
    Q_OBJECT
public:
    explicit TrafficStat(QWidget* parent = nullptr);
    void present(const QString& label, const QString& value);
    QLabel* value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    QLabel* value_;
};

class NoteBox : public QWidget {
    Q_OBJECT
public:
    explicit NoteBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    QLabel* label() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};

struct BalanceCardValues {
    QString balanceText;
    QString title;
    QString topUpLabel;
    QString historyLabel;
    std::function<void()> onTopUp;
    std::function<void()> onHistory;
};

class BalanceCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOneRowWidth = 420;

    explicit BalanceCard(QWidget* parent = nullptr);
    void present(BalanceCardValues values);
    QLabel* balance() const { return balance_; }
    QPushButton* historyButton() const { return history_; }
    QPushButton* topUpButton() const { return topUp_; }
    // Whether the two buttons share one row at the current width.
    bool buttonsInOneRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeButtons();

    BalanceCardValues values_;
    QLabel* title_;
    QLabel* balance_;
    QBoxLayout* buttons_;
    QPushButton* history_;
    QPushButton* topUp_;
};

struct TrafficPackageRowValues {
    TrafficPackageView package;
    QString title;
    QString detail;  // credited GB and the gift
    QString priceText;
    QString buyLabel;
    std::function<void(const TrafficPackageView&)> onBuy;
};

class TrafficPackageRow : public QWidget {
    Q_OBJECT
public:
    explicit TrafficPackageRow(QWidget* parent = nullptr);
    void present(TrafficPackageRowValues values);
    const TrafficPackageView& package() const { return values_.package; }
    ClampedText* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    QLabel* price() const { return price_; }
    QPushButton* buyButton() const { return buy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrafficPackageRowValues values_;
    ClampedText* title_;
    QLabel* detail_;
    QLabel* price_;
    QPushButton* buy_;
};

// The remaining-traffic bar: a track with the share filled from the reading side's start.
class TrafficBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;

    explicit TrafficBar(QWidget* parent = nullptr);
    void present(double fraction, const QColor& accent);
    double fraction() const { return fraction_; }
    QColor accent() const { return accent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    QColor accent_;
};

struct TrafficSectionValues {
    TrafficPlanState plan;
    bool autoTopUpBusy = false;
    std::function<void(bool)> onAutoTopUpChanged;
    std::function<void(const TrafficPackageView&)> onBuyPackage;
};

class TrafficSection : public ScreenView {
    Q_OBJECT
public:
    explicit TrafficSection(QWidget* parent = nullptr);
    // Draws the values in the texts of the frame above.
    void present(TrafficSectionValues values);
    QLabel* title() const { return title_; }
    QLabel* stateLine() const { return state_; }
    TrafficBar* bar() const { return bar_; }
    TrafficStat* available() const { return available_; }
    TrafficStat* used() const { return used_; }
    SettingSwitchRow* autoTopUp() const { return autoTopUp_; }
    const std::vector<TrafficPackageRow*>& packageRows() const { return rows_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    TrafficSectionValues values_;
    QWidget* tile_;
    QLabel* tileIcon_;
    QLabel* title_;
    QLabel* state_;
    TrafficBar* bar_;
    TrafficStat* available_;
    TrafficStat* used_;
    NoteBox* note_;
    SettingSwitchRow* autoTopUp_;
    QLabel* packagesTitle_;
    QVBoxLayout* packages_;
    std::vector<TrafficPackageRow*> rows_;
};

}  // namespace zelvo
