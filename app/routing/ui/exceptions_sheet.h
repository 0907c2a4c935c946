// The exceptions sheet: what goes around the tunnel. It edits working copies of the direct countries,
// the selected built-in services and the user's domain and IP rules, and gives them back as one
// ExceptionsSheetResult on Save (nothing on Cancel or any other way out). It validates nothing: the
// rules are parsed into lists, stored as they are, and only the valid ones take effect at the next
// connection.
//
//   std::optional<ExceptionsSheetResult> saved = co_await showExceptionsSheet(page, values);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include "app/routing/routing_exceptions.h"
#include "app/routing/ui/routing_views.h"
#include "app/shell/ui/screen_view.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace zelvo {

class ClampedText;

// One built-in service: its icon on a square tinted with its colour, its label (bold, two lines at
// most), its description (four lines at most) and a check mark that fades in while it is selected
// (120 ms); a selected tile has a border and a tinted background, its frame eased over 160 ms.
class QuickServiceTile : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kWidth = 154;
    static constexpr int kMinHeight = 88;
    static constexpr int kCheckFadeMs = 120;
    static constexpr int kFrameMs = 160;

    explicit QuickServiceTile(std::string id, QWidget* parent = nullptr);
    const std::string& id() const { return id_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    QString label() const;

signals:
    void tapped(const std::string& id);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string id_;
    bool selected_ = false;
    bool pressed_ = false;
    QWidget* iconTile_;
    ClampedText* label_;
    ClampedText* description_;
    EasedValue* check_;
    EasedValue* frame_;
};

// A card with an icon and a bold label above a multi-line input; the hint shows while it is empty.
class ExceptionRulesField : public QFrame {
    Q_OBJECT
public:
    ExceptionRulesField(const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    QPlainTextEdit* editor_;
};

class ExceptionsSheet : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kRadius = 28;
    static constexpr int kSideMargin = 20;
    static constexpr int kTopMargin = 10;
    static constexpr int kBottomMargin = 20;
    static constexpr double kMaxHeightShare = 0.86;
    static constexpr int kTileGap = 8;

    explicit ExceptionsSheet(ExceptionsSheetValues values, QWidget* parent = nullptr);

    // The working values.
    const std::vector<std::string>& countries() const { return countries_; }
    const std::vector<std::string>& serviceIds() const { return serviceIds_; }
    // What Save gives at this moment.
    ExceptionsSheetResult result() const;

    // A toggle replaces the working set with a copy that has the entry removed, or added at the end.
    void toggleService(const std::string& id);
    void toggleCountry(const std::string& code);

    const std::vector<QuickServiceTile*>& tiles() const { return tiles_; }
    RegionChipsRow* regions() const { return regions_; }
    QPlainTextEdit* domainsEditor() const { return domains_->editor(); }
    QPlainTextEdit* ipRulesEditor() const { return ipRules_->editor(); }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Caps the sheet at 86 % of `screen`'s height, less `reserved`, now and on each resize of it.
    void followHeightOf(QWidget* screen, int reserved);

signals:
    void saved(const ExceptionsSheetResult& result);
    void cancelled();

protected:
    void retranslate(const AppLocalizations& texts) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLimit();

    std::vector<std::string> countries_;
    std::vector<std::string> serviceIds_;
    QPointer<QWidget> screen_;
    int reserved_ = 0;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* servicesHeading_;
    QLabel* servicesNote_;
    std::vector<QuickServiceTile*> tiles_;
    RegionChipsRow* regions_;
    ExceptionRulesField* domains_;
    ExceptionRulesField* ipRules_;
    QPushButton* cancel_;
    QPushButton* save_;
    QScrollArea* scroll_;
};

// Shows the sheet over `host`'s window on `values`; the result on Save, none otherwise.
QCoro::Task<std::optional<ExceptionsSheetResult>> showExceptionsSheet(QWidget* host, ExceptionsSheetValues values);

}  // namespace zelvo
