// The application picker: a bottom sheet at most 560 wide and 82 % of the window's height, with the
// title and the count line, a reload button (a progress ring while searching), a close button, a
// search field, the list of applications with a check box each (and a "Load more" row while there are
// more), and Reset / Apply. Apply answers with the selection; closing answers nothing.
//
//   std::optional<std::vector<std::string>> chosen = co_await showAppSelectionSheet(page, request, scheduler);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/routing/apps/installed_app.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/scheduler.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvo {

class AppIcon;
class AppSelectionSheetState;
class BusyIndicator;
class ClampedText;
struct AppSelectionRequest;

// One application of the list: icon, name, detail (else the id) and a check box; a click anywhere
// toggles it.
class AppSelectionRow : public QWidget {
    Q_OBJECT
public:
    AppSelectionRow(const InstalledApp& app, bool selected, AppSelectionSheetState& state, QWidget* parent = nullptr);
    QCheckBox* checkBox() const { return check_; }
    const std::string& id() const { return id_; }
    AppIcon* icon() const { return icon_; }
    // Shows the icon the state's icon generations have asked for, once there is one.
    void takeIcon(const AppSelectionSheetState& state);

signals:
    void toggled();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    InstalledApp app_;
    std::string id_;
    QCheckBox* check_;
    AppIcon* icon_;
    bool iconTaken_ = false;
};

class AppSelectionSheet : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr double kHeightShare = 0.82;
    static constexpr int kRadius = 24;

    AppSelectionSheet(AppSelectionRequest request, std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);
    ~AppSelectionSheet() override;

    AppSelectionSheetState& state() const { return *state_; }
    QLabel* title() const { return title_; }
    QLabel* countLine() const { return count_; }
    QLineEdit* searchField() const { return search_; }
    QScrollArea* list() const { return scroll_; }
    const std::vector<AppSelectionRow*>& rows() const { return rows_; }
    AppSelectionRow* row(const std::string& id) const;
    QPushButton* loadMoreButton() const { return loadMore_; }
    QLabel* emptyText() const { return empty_; }
    QToolButton* reloadButton() const { return reload_; }
    QToolButton* closeButton() const { return close_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* applyButton() const { return apply_; }
    // How many times the list was built (a new list, a page, an icon batch).
    int builds() const { return builds_; }
    // Sizes the sheet from `screen`: 82 % of its height, at most 560 wide; now and on each resize.
    void followSizeOf(QWidget* screen, int reserved);

signals:
    void applied(const std::vector<std::string>& selection);
    void closed();

protected:
    void retranslate(const AppLocalizations& texts) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateHeader();
    void applyLimit();
    void scrolled();

    std::unique_ptr<AppSelectionSheetState> state_;
    QPointer<QWidget> screen_;
    int reserved_ = 0;
    QLabel* title_;
    QLabel* count_;
    QToolButton* reload_;
    BusyIndicator* searchingRing_;
    QToolButton* close_;
    QLineEdit* search_;
    QScrollArea* scroll_;
    QWidget* listBox_;
    QVBoxLayout* listLayout_;
    QPushButton* loadMore_ = nullptr;
    QLabel* empty_;
    BusyIndicator* listRing_;
    QPushButton* reset_;
    QPushButton* apply_;
    int builds_ = 0;
    std::vector<AppSelectionRow*> rows_;
    // What the rows were made for; a change that keeps it only updates the check boxes.
    std::vector<std::string> rowsFor_;
    bool rowsHadMore_ = false;
    bool rowsLoadingMore_ = false;
    bool rowsBuilt_ = false;
};

// Shows the picker over `host`'s window; the selection on Apply, none otherwise.
QCoro::Task<std::optional<std::vector<std::string>>> showAppSelectionSheet(QWidget* host, AppSelectionRequest request,
                                                                          std::shared_ptr<Scheduler> scheduler);

}  // namespace zelvo
