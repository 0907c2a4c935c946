// The plans sheet: the plan chooser and paywall, a bottom sheet at most 460 wide and 760 high whose
// content scrolls. Top to bottom:
//   header      close button, icon, "Choose a plan" and a subtitle, with a light sweep every 2.5 s;
//   bonus card  the 3-day channel bonus, while no claim here succeeded and the opener does not say
//               it was received;
//   plan area   a spinner while loading with no plans, "Could not load plans. Try again." with none,
//               else one PlanCard per plan (alternating accent gradients);
//   footer      "DNS leak protection is included with every plan."
// It redraws from the opener's values whenever they change. Object names tests find: "plans_close",
// "plans_loading", "plans_missing", "plans_bonus", "plans_bonus_channel", "plans_bonus_claim", and each
// plan button "upgrade_buy_" + the card's title.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <vector>

#include "app/billing/plans/plans_sheet_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zelvo {

class BusyIndicator;
class ClampedText;
class ShimmerSweep;

// One plan: title, price, duration, per-week price, two features and the choose button.
class PlanCard : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 52;

    PlanCard(SubscriptionPlan plan, int position, bool animate, QWidget* parent = nullptr);

    const SubscriptionPlan& plan() const { return plan_; }
    QPushButton* button() const { return button_; }
    void setBusy(bool busy);
    void redrawTexts() { retranslateNow(); }
    QString titleText() const;
    QString priceText() const;
    QString durationText() const;
    QString perWeekText() const;
    QStringList featureTexts() const;

signals:
    void chosen(const SubscriptionPlan& plan);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SubscriptionPlan plan_;
    int position_;
    bool busy_ = false;
    ClampedText* title_;
    QLabel* price_;
    QLabel* duration_;
    QLabel* perWeek_;
    std::vector<QLabel*> features_;
    QPushButton* button_;
};

// The 3-day channel bonus: title, body, "Open channel" and the claim (or link) button.
class ChannelBonusCard : public ScreenView {
    Q_OBJECT
public:
    explicit ChannelBonusCard(QWidget* parent = nullptr);

    void setTelegramLinked(bool linked);
    void setClaiming(bool claiming);
    // Sets the texts again (the sheet does, once it is under the frame).
    void redrawTexts() { retranslateNow(); }
    QPushButton* channelButton() const { return channel_; }
    QPushButton* claimButton() const { return claim_; }

signals:
    void openChannel();
    void claim();

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void redrawClaim();

    bool telegramLinked_ = false;
    bool claiming_ = false;
    QLabel* title_;
    QLabel* body_;
    QPushButton* channel_;
    QPushButton* claim_;
    BusyIndicator* claimBusy_;
};

class PlansSheet : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kMaxHeight = 760;

    // `animate` false leaves the light sweeps out (pictures and tests).
    PlansSheet(PlansSheetSource values, PlansSheetActions actions, bool animate = true, QWidget* parent = nullptr);
    ~PlansSheet() override;

    PlansSheetState& state() { return *state_; }
    QList<PlanCard*> cards() const;
    ChannelBonusCard* bonusCard() const { return bonus_; }
    QString subtitleText() const;
    // What the plan area shows: "loading", "missing" or "plans".
    QString shownArea() const;
    QSize sizeHint() const override;

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void redraw();
    void redrawPlans();
    void redrawBusy();

    std::unique_ptr<PlansSheetState> state_;
    bool animate_;
    QToolButton* close_;
    QLabel* title_;
    QLabel* subtitle_;
    ChannelBonusCard* bonus_;
    QWidget* loading_;
    QLabel* missing_;
    QVBoxLayout* cardsLayout_;
    QLabel* footer_;
    std::vector<SubscriptionPlan> drawnPlans_;
    bool plansDrawn_ = false;
    std::vector<Subscription> subscriptions_;
};

// Shows the sheet over `host`'s window until it closes: its close button, a dismissal, or the opener's
// `onClose`, which here ends the sheet (and then runs the opener's own onClose, when given).
QCoro::Task<> showPlansSheet(QWidget* host, PlansSheetSource values, PlansSheetActions actions);

}  // namespace zelvo
