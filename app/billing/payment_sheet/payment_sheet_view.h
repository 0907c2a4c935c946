// The payment sheet's views over PaymentSheetState: the header, a gap of 16 and the view of the step,
// which a change of step replaces with a 220 ms cross-fade and change of height. Controls carry their
// keys as object names: the steps "method", "form", "loading", "success" and "payment-error-step";
// the tiles "payment_method_card", "payment_method_crypto", "payment_method_telegram_stars",
// "payment_method_telegram_stars_locked" and "subscription_pay_balance"; the locked tile's button
// "telegram_stars_link_prompt_button"; the Telegram top-up card's buttons
// "payment_ios_telegram_topup_button" and "payment_ios_telegram_link_button".
//
// In a store build the method step is the App Store section instead (still the step "method"): the
// card "payment_ios_iap_info" with the plan's summary or the top-up amount and the offers' chips
// "payment_ios_balance_<product id>", the "From balance" tile beside a plan, then the button
// "payment_ios_iap_buy_button" ("payment_ios_iap_unavailable_button" while nothing can be bought) and,
// for a plan, "payment_ios_iap_restore_button"; a top-up without a product to buy offers the Telegram
// top-up card "payment_ios_telegram_topup_fallback" in place of the button. The steps scroll when the
// sheet is held lower than they need.
#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/billing/payment_sheet/payment_sheet_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"

class QAbstractButton;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace zelvo {

class ClampedText;
class StepStage;

// A card with an icon in a 48 by 48 square, a title, a subtitle and a chevron; a click anywhere runs
// its action.
class PaymentMethodTile : public QWidget {
    Q_OBJECT
public:
    enum class Icon { card, wallet, crypto, star, telegram };
    PaymentMethodTile(Icon icon, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    QString title() const;
    QString subtitle() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    ClampedText* subtitle_;
};

// A card whose texts and button stand side by side from 430 wide (the button `buttonWidth` wide, or
// its own width when 0), and the button under the texts at full width below that.
class SideBySideCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 430;
    SideBySideCard(const QString& objectName, int buttonWidth, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& text, const QString& button);
    QPushButton* button() const { return button_; }
    bool isSideBySide() const { return sideBySide_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange(int width);

    QWidget* texts_;
    QLabel* title_;
    ClampedText* text_;
    QPushButton* button_;
    QBoxLayout* layout_;
    int buttonWidth_;
    bool sideBySide_ = false;
};

// The locked Telegram Stars tile: Telegram must be linked first.
class TelegramStarsLinkPrompt : public SideBySideCard {
    Q_OBJECT
public:
    TelegramStarsLinkPrompt(std::function<void()> onLinkTelegram, const AppLocalizations& texts, QWidget* parent = nullptr);
};

// "Top up in Telegram": opens the top-up bot when Telegram is linked, else offers linking it.
class TelegramTopUpCard : public SideBySideCard {
    Q_OBJECT
public:
    TelegramTopUpCard(bool telegramLinked, std::function<void()> openTopUp, std::function<void()> onLinkTelegram,
                      const AppLocalizations& texts, QWidget* parent = nullptr);
};

// The crypto currency chips: two to a row from 220 wide (each half the width less 4), one below.
class CurrencyChipGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnsFrom = 220;
    explicit CurrencyChipGrid(QWidget* parent = nullptr);
    void setChips(const std::vector<std::string>& codes, const std::string& chosen, std::function<void(std::string)> choose);
    QList<QPushButton*> chips() const { return chips_; }
    int columns() const { return columns_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    int chipHeight() const;
    QList<QPushButton*> chips_;
    int columns_ = 2;
};

class PaymentSheet : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kMaxHeight = 760;
    static constexpr int kFadeMs = 220;

    PaymentSheet(PaymentSheetDependencies dependencies, PaymentSheetRequest request, QWidget* parent = nullptr);
    ~PaymentSheet() override;

    PaymentSheetState& state() { return *state_; }
    // The view of the current step (its object name is the step's key).
    QWidget* stepView() const { return current_; }
    QString titleText() const;
    // The header's close button; hidden while loading.
    QAbstractButton* closeButton() const;
    // Holds the steps; it scrolls when the sheet is lower than the step needs.
    QScrollArea* scrollArea() const { return scroll_; }
    // As wide as a sheet may be: the panel it stands in narrows it to the window.
    QSize sizeHint() const override;

signals:
    // The sheet closed itself (close button, "Close", "Done"), after its reset.
    void closed();

protected:
    void retranslate(const AppLocalizations& texts) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onStateChanged();
    void showStep(bool animate);
    QWidget* buildStep(const AppLocalizations& texts);
    QWidget* buildAppStoreSection(const AppLocalizations& texts);
    QWidget* fromBalanceTile(QWidget* parent, const AppLocalizations& texts);
    void refreshHeader(const AppLocalizations& texts);

    std::unique_ptr<PaymentSheetState> state_;
    QLabel* title_;
    QAbstractButton* close_;
    StepStage* stage_;
    QScrollArea* scroll_;
    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    QVariantAnimation* fade_ = nullptr;
    std::optional<PaymentStep> shownStep_;
    std::function<void(const AppLocalizations&)> refreshStep_;
    AliveGuard alive_;
};

// The sheet over `host`'s window with these dependencies; completes when it has ended.
QCoro::Task<PaymentSheetOutcome> showPaymentSheetWith(QWidget* host, PaymentSheetDependencies dependencies,
                                                      PaymentSheetRequest request);

}  // namespace zelvo
