// The bug report form, shown in a sheet over the settings screen:
//
//   BugReportDialogState  the typed title and description, the chosen category ("connection",
//                         "payment", "ui", "other"), whether it is sending, and the error under the form.
//                         Every change is published (onChanged) so the opener keeps a draft; submit
//                         checks the texts and hands the trimmed values to onSubmit, whose failure's
//                         text form becomes the error. On success the opener closes the form.
//   BugReportDialog       the widgets: a header with a bug icon, "Bug report" and a close button; the
//                         title field; the category menu; the description (Enter makes a new line); the
//                         error in red; the submit button with a progress indicator while sending.
//                         Everything but the text is disabled while sending.
//
// The form's texts are English, or Russian in a Russian interface; the close tooltip has all four
// languages. Object names for tests: "bug_report_title", "bug_report_category",
// "bug_report_description", "bug_report_error", "bug_report_submit", "bug_report_close".
#pragma once

#include <functional>
#include <string>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/shell/ui/screen_view.h"
#include "engine/core/errors.h"
#include "engine/async/alive_guard.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvo {

class BugReportDialogState;
class BugReportDialog;
class BusyIndicator;

struct BugReportDraft {
    std::string title;
    std::string description;
    std::string category;
};

// The categories of the menu, in order, with the values sent.
inline constexpr const char* kBugReportCategories[] = {"connection", "payment", "ui", "other"};

struct BugReportDialogInput {
    BugReportDraft initial;
    // With the untrimmed title and description and the category, on every change.
    std::function<void(const BugReportDraft&)> onChanged;
    // With the trimmed title and description and the category; fails with the text to show.
    std::function<QCoro::Task<>(BugReportDraft)> onSubmit;
};

class BugReportDialogState : public QObject {
    Q_OBJECT
public:
    explicit BugReportDialogState(BugReportDialogInput input, QObject* parent = nullptr);

    const std::string& title() const { return title_; }
    const std::string& description() const { return description_; }
    const std::string& selectedCategory() const { return selectedCategory_; }
    bool isSubmitting() const { return isSubmitting_; }
    // Empty while there is nothing to show.
    const QString& formError() const { return formError_; }

    void setTitle(std::string title);
    void setDescription(std::string description);
    // An empty choice counts as "connection".
    void selectCategory(std::string category);
    QCoro::Task<> submit(QString emptyTitleText, QString emptyDescriptionText);

signals:
    void changed();

private:
    void publishDraft();

    BugReportDialogInput input_;
    std::string title_;
    std::string description_;
    std::string selectedCategory_;
    bool isSubmitting_ = false;
    QString formError_;
    AliveGuard alive_;
};

class BugReportDialog : public ScreenView {
    Q_OBJECT
public:
    explicit BugReportDialog(BugReportDialogInput input, QWidget* parent = nullptr);

    BugReportDialogState& state() { return *state_; }

signals:
    // The close button.
    void closeRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;
    // A form put into its sheet after the frame's last language change draws its texts when shown.
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void submit();

    BugReportDialogState* state_;
    QLabel* heading_;
    QPushButton* close_;
    QLabel* titleLabel_;
    QLineEdit* title_;
    QLabel* categoryLabel_;
    QComboBox* category_;
    QLabel* descriptionLabel_;
    QPlainTextEdit* description_;
    QLabel* error_;
    QPushButton* submit_;
    BusyIndicator* progress_;
    AliveGuard alive_;
};

// What an opener's onSubmit fails with: the text the form shows, as it is.
class BugReportFormError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "BugReportFormError"; }
    std::string textForm() const override { return message(); }
};

// The text the form shows for a failed submission: the trimmed message of a
// BugReportSubmissionError, else (or when that is empty) "Could not send the bug report. Try again."
// in the interface's language (Russian, else English).
QString bugReportFailureText(const std::exception_ptr& failure, bool russian);

}  // namespace zelvo
