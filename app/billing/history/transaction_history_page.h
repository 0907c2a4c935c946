// The transaction history: a bottom sheet that lists the latest 50 movements of the balance, newest
// first as the server sends them. It loads once when it opens and again on "Refresh"; it keeps no list
// of its own (the payments store does), so reopening it shows the last list until the new one comes.
//
//   top to bottom: drag handle; title, "Refresh" (a spinner in place of its icon while loading), close;
//   the list area: a spinner (loading, nothing to show), the store's error text (loaded, nothing to
//   show), "No transactions yet.", or one row per transaction: a tile in the amount's colour, the kind
//   and the details (reason · provider · date), and the signed amount (red out, green in).
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/api/facades/payment_values.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/subscription.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zelvo {

class ClampedText;
class PaymentsStore;
class TransactionHistoryIcon;

class TransactionHistoryPageState {
public:
    static constexpr std::uint32_t kLimit = 50;

    explicit TransactionHistoryPageState(PaymentsStore& store);

    PaymentsStore& store() const { return store_; }
    // True from the start until the first load has ended, and during every later one.
    ObservableView<bool> refreshing() const { return refreshing_.view(); }

    // Starts the first load, once.
    void setUp();
    // Loads the latest 50 transactions into the store (never fails).
    QCoro::Task<> refresh();

private:
    PaymentsStore& store_;
    Observable<bool> refreshing_{true};
    bool setUp_ = false;
    AliveGuard alive_;
};

// One transaction.
class TransactionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 42;

    TransactionRow(const AppLocalizations& texts, const AccountTransaction& transaction, QWidget* parent = nullptr);
    bool debit() const { return debit_; }
    QString kindText() const;
    QString detailsText() const;
    QString amountText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool debit_;
    TransactionHistoryIcon* tile_;
    ClampedText* kind_;
    ClampedText* details_;
    ClampedText* amount_;
};

class TransactionHistoryPage : public ScreenView {
    Q_OBJECT
public:
    static constexpr double kMaxHeightShare = 0.86;
    static constexpr int kHandleWidth = 42;
    static constexpr int kHandleHeight = 4;
    static constexpr int kRowGap = 8;

    explicit TransactionHistoryPage(PaymentsStore& store, QWidget* parent = nullptr);

    TransactionHistoryPageState& state() { return state_; }
    QAbstractButton* refreshButton() const;
    QAbstractButton* closeButton() const { return close_; }
    QList<TransactionRow*> rows() const;
    // What the list area shows: "loading", "message" or "list"; with the message's text.
    QString shownArea() const;
    QString messageText() const;
    // Caps the page at 86 % of `screen`'s height, less `reserved`, now and whenever `screen` is resized.
    void followHeightOf(QWidget* screen, int reserved);

signals:
    void closeRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawHeader();
    void redrawList();
    void rebuildRows(const AppLocalizations& texts);
    void applyLimit();

    TransactionHistoryPageState state_;
    QLabel* title_;
    class RefreshButton* refresh_;
    QAbstractButton* close_;
    QStackedWidget* area_;
    QWidget* loadingPage_;
    QWidget* messagePage_;
    TransactionHistoryIcon* messageIcon_;
    QLabel* message_;
    QWidget* listPage_;
    QVBoxLayout* rowsLayout_;
    std::vector<AccountTransaction> drawn_;
    bool rowsDrawn_ = false;
    QPointer<QWidget> screen_;
    int reserved_ = 0;
    Subscription transactionsChanged_;
    Subscription errorChanged_;
    Subscription refreshingChanged_;
};

// Shows the history over `host`'s window until it is closed.
QCoro::Task<> showTransactionHistorySheet(QWidget* host, PaymentsStore& store);

}  // namespace zelvo
