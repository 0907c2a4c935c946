// The pieces of the settings screen:
//
//   SettingsSwitch         an on/off switch (a track with a round knob), checkable by click or key.
//   SettingsSectionCard    a rounded card: the icon and the bold title on one line, the subtitle under
//                          them, then the body.
//   SettingsRow            an icon, a title over a subtitle, and a trailing control.
//   LanguagePicker         a chip with the selected language's label and a drop-down mark; its menu
//                          lists the options, the selected one checked.
//   ReportProgressOverlay  covers its parent with a 92 % backdrop and a card (at most 340 wide): the
//                          mascot in a round badge, a title, a text, the stage, a progress bar
//                          (indeterminate at 0 or less), the percentage and a full-width Cancel button.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QToolButton>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsSectionCard : public QFrame {
    Q_OBJECT
public:
    SettingsSectionCard(const QIcon& icon, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QVBoxLayout* body() const { return body_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
    QVBoxLayout* body_;
};

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QIcon& icon, QWidget* trailing, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
};

class LanguagePicker : public QToolButton {
    Q_OBJECT
public:
    // Code to label, in menu order.
    using Options = std::vector<std::pair<std::string, QString>>;

    explicit LanguagePicker(std::function<void(const std::string& code)> onSelected, QWidget* parent = nullptr);

    // The chip shows the label of `selectedCode`, or that of "" when the options have none for it.
    void present(const std::string& selectedCode, Options options, const QString& tooltip);
    const std::string& selectedCode() const { return selected_; }
    // The label the chip shows (beside its drop-down mark).
    const QString& label() const { return label_; }
    const Options& options() const { return options_; }

private:
    void rebuildMenu();

    std::function<void(const std::string&)> onSelected_;
    std::string selected_;
    QString label_;
    Options options_;
};

class ReportProgressOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ReportProgressOverlay(QWidget* parent);

    void setTexts(const QString& title, const QString& text, const QString& cancel);
    // `stage` is shown as given; the bar and the percentage follow `progress` clamped to 0..1.
    void present(double progress, const QString& stage);

    QLabel* stageLabel() const { return stage_; }
    QLabel* percentLabel() const { return percent_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* text_;
    QLabel* stage_;
    QProgressBar* bar_;
    QLabel* percent_;
    QPushButton* cancel_;
};

// The percentage text of a progress value: clamped to 0..1, times 100, rounded, then "%".
QString reportPercentText(double progress);

}  // namespace zelvo
