/*
 * Turns typing, a category choice and a button press into one submission at a time, with the view
 * and the state kept as separate objects. Edits go from the widgets into the state, which passes
 * each draft to the opener, and the state's changed signal makes the view redraw its controls from
 * that state. The title and description are never written back after construction, so a redraw
 * leaves the cursor where it was. A submission runs as a coroutine that may outlast the form, so
 * it takes a lifetime token before waiting and touches no member afterwards unless the form still
 * exists.
 */
#include "app/support/bug_report/bug_report_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/icon_label_button.h"
#include "app/shell/ui/plain_label.h"
#include "app/support/bug_report/bug_report_service.h"
#include "app/support/support_icons.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Also sizes the busy indicator, which gets 20 - 4 = 16 so that it fits where the send icon was.
constexpr int kIconSize = 20;
constexpr int kFieldHeight = 40;

// English in every language but Russian.
struct FormText {
    const char* en;
    const char* ru;
    // Fills the four slots in the order kCancel shows: English, Russian, Chinese, Arabic. The last
    // two repeat the English text.
    LocalizedText localized() const { return {en, ru, en, en}; }
};

constexpr FormText kHeading{"Bug report", "Баг-репорт"};
constexpr LocalizedText kCancel{"Cancel", "Отмена", "取消", "إلغاء"};
constexpr FormText kTitleLabel{"Short title", "Короткий заголовок"};
constexpr FormText kCategoryLabel{"Category", "Категория"};
// Runs parallel to kBugReportCategories: retranslate pairs the two by row, so row 1 shows
// "Payment" and sends "payment". A category added, removed or moved in one list needs the same
// change in the other.
constexpr FormText kCategoryNames[] = {{"Connection", "Подключение"}, {"Payment", "Оплата"}, {"Interface", "Интерфейс"},
                                       {"Other", "Другое"}};
constexpr FormText kDescriptionLabel{"What happened", "Что произошло"};
constexpr FormText kSubmit{"Send bug report", "Отправить баг-репорт"};
constexpr FormText kSending{"Sending...", "Отправляем..."};
constexpr FormText kEmptyTitle{"Add a short title.", "Добавьте короткий заголовок."};
constexpr FormText kEmptyDescription{"Describe what happened.", "Опишите, что произошло."};
constexpr FormText kGenericFailure{"Could not send the bug report. Try again.",
                                   "Не удалось отправить баг-репорт. Попробуйте ещё раз."};

// Keeps the alpha channel, as #AARRGGBB, a form that Qt style sheets read.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// `type` is the widget class used as the selector. It fills every %1, so the normal, focused and
// disabled rules all apply to the same class.
QString fieldCss(const char* type) {
    const ColorScheme& scheme = appColorScheme();
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 10px; padding: 4px 10px; }"
                          " %1:focus { border-color: %5; } %1:disabled { color: %6; }")
        .arg(type, css(scheme.surfaceContainerHighest), css(scheme.onSurface), css(scheme.outlineVariant),
             css(scheme.primary), css(scheme.outline));
}

}  // namespace

// Gives an opener the text to fail with. The form doesn't call this itself: it shows the text form
// of whatever error onSubmit ends with.
QString bugReportFailureText(const std::exception_ptr& failure, bool russian) {
    if (const auto* refused = errorAs<BugReportSubmissionError>(failure)) {
        // A message of blanks only trims to nothing and falls through to the generic text, so the
        // result is never blank.
        const std::string text = trimmed(refused->message());
        if (!text.empty()) return QString::fromStdString(text);
    }
    return QString::fromUtf8(russian ? kGenericFailure.ru : kGenericFailure.en);
}

// ---- state ---------------------------------------------------------------------------------------

BugReportDialogState::BugReportDialogState(BugReportDialogInput input, QObject* parent)
    : QObject(parent), input_(std::move(input)) {
    // The fields are set directly rather than through the setters, so opening a form with a saved
    // draft doesn't publish that draft again.
    title_ = input_.initial.title;
    description_ = input_.initial.description;
    selectedCategory_ = trimmed(input_.initial.category);
    if (selectedCategory_.empty()) selectedCategory_ = kBugReportCategories[0];
}

// Publishes without emitting changed, since the text field already shows what was typed. An error
// under the form stays until the next submit.
void BugReportDialogState::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    publishDraft();
}

void BugReportDialogState::setDescription(std::string description) {
    if (description == description_) return;
    description_ = std::move(description);
    publishDraft();
}

// Unlike the text setters, this doesn't compare with the old value, so picking the same category
// again still publishes and redraws.
void BugReportDialogState::selectCategory(std::string category) {
    selectedCategory_ = category.empty() ? std::string(kBugReportCategories[0]) : std::move(category);
    publishDraft();
    emit changed();
}

// Sends the text untrimmed, so a reopened draft keeps the spaces and line breaks as typed. The
// callback is optional.
void BugReportDialogState::publishDraft() {
    if (input_.onChanged) input_.onChanged({title_, description_, selectedCategory_});
}

// Both texts are taken by value because the coroutine's frame must own them, whatever happens to
// the caller's strings.
QCoro::Task<> BugReportDialogState::submit(QString emptyTitleText, QString emptyDescriptionText) {
    // A second call during a running submission ends here without a message, so one report isn't
    // sent twice.
    if (isSubmitting_) co_return;
    const std::string title = trimmed(title_);
    const std::string description = trimmed(description_);
    // The title is tested first: with both fields blank only the title's message shows, and with
    // title "Crash" and description "  " the description's does. onSubmit isn't called in either
    // case.
    if (title.empty() || description.empty()) {
        formError_ = title.empty() ? emptyTitleText : emptyDescriptionText;
        emit changed();
        co_return;
    }
    // Taken before the wait, while the object surely exists; it is what tells afterwards whether
    // `this` may still be used.
    const auto alive = alive_.token();
    isSubmitting_ = true;
    formError_.clear();
    // Emitted before onSubmit is called, so the view is already disabled and showing progress when
    // the work starts.
    emit changed();
    const auto onSubmit = input_.onSubmit;  // a copy: the call may outlive this object
    // Without an onSubmit an empty task stands in, which counts as success.
    auto submitting = onSubmit ? onSubmit({title, description, selectedCategory_}) : []() -> QCoro::Task<> { co_return; }();
    auto outcome = co_await settle(std::move(submitting));
    // The token must be tested before any member is touched. On success the busy flag stays set,
    // so the form remains disabled and can't send again before it is closed.
    if (!alive || outcome.ok()) co_return;  // on success the opener closes the form
    isSubmitting_ = false;
    formError_ = QString::fromStdString(describe(outcome.error()).textForm);
    emit changed();
}

// ---- view ----------------------------------------------------------------------------------------

BugReportDialog::BugReportDialog(BugReportDialogInput input, QWidget* parent)
    : ScreenView(parent), state_(new BugReportDialogState(std::move(input), this)) {
    // The widgets are built and filled first, then connected, then given their texts. Because of
    // that order, putting the initial title and description into the fields isn't reported as an
    // edit.
    const ColorScheme& scheme = appColorScheme();
    setObjectName("bugReportDialog");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kExtraLarge, spacing::kLarge, spacing::kExtraLarge, spacing::kExtraLarge);
    column->setSpacing(spacing::kMedium);

    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kSmall);
    auto* icon = new QLabel(this);
    icon->setPixmap(supportIconPixmap(SupportIcon::bug, scheme.primary, 24));
    icon->setFixedSize(24, 24);
    header->addWidget(icon);
    heading_ = plainLabel(this, "bug_report_heading");
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setBold(true);
    heading_->setFont(headingFont);
    header->addWidget(heading_, 1);
    close_ = new QPushButton(this);
    close_->setObjectName("bug_report_close");
    close_->setFlat(true);
    close_->setFixedSize(36, 36);
    close_->setText(QStringLiteral("✕"));
    close_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 18px; color: %1; font-size: 16px; }"
                                         " QPushButton:hover { background: %2; } QPushButton:disabled { color: %3; }")
                              .arg(css(scheme.onSurfaceVariant), css(scheme.surfaceContainerHighest), css(scheme.outline)));
    close_->setProperty("languageNeutral", true);
    header->addWidget(close_);
    column->addLayout(header);

    titleLabel_ = plainLabel(this, "bug_report_title_label");
    column->addWidget(titleLabel_);
    title_ = new QLineEdit(this);
    title_->setObjectName("bug_report_title");
    title_->setMinimumHeight(kFieldHeight);
    title_->setStyleSheet(fieldCss("QLineEdit"));
    title_->setText(QString::fromStdString(state_->title()));
    column->addWidget(title_);

    categoryLabel_ = plainLabel(this, "bug_report_category_label");
    column->addWidget(categoryLabel_);
    category_ = new QComboBox(this);
    category_->setObjectName("bug_report_category");
    category_->setMinimumHeight(kFieldHeight);
    // Rows start without text, which retranslate supplies. The value to send travels as item data,
    // so a language change can't alter it.
    for (const char* value : kBugReportCategories) category_->addItem(QString(), QString::fromLatin1(value));
    column->addWidget(category_);

    descriptionLabel_ = plainLabel(this, "bug_report_description_label");
    column->addWidget(descriptionLabel_);
    description_ = new QPlainTextEdit(this);
    description_->setObjectName("bug_report_description");
    // Tab moves on to the next control instead of typing a tab character.
    description_->setTabChangesFocus(true);
    description_->setMinimumHeight(120);
    description_->setStyleSheet(fieldCss("QPlainTextEdit"));
    description_->setPlainText(QString::fromStdString(state_->description()));
    column->addWidget(description_, 1);

    error_ = plainLabel(this, "bug_report_error");
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(css(scheme.error)));
    error_->hide();
    column->addWidget(error_);

    submit_ = new IconLabelButton(this);
    submit_->setObjectName("bug_report_submit");
    submit_->setMinimumHeight(44);
    submit_->setIconSize(QSize(kIconSize, kIconSize));
    submit_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                          " padding: 0 16px; font-weight: bold; }"
                                          " QPushButton:disabled { background: %3; color: %4; }")
                               .arg(css(scheme.primary), css(scheme.onPrimary), css(scheme.surfaceContainerHighest),
                                    css(scheme.onSurfaceVariant)));
    // The layout sits inside the button itself, placing the indicator over its leading edge; the
    // stretch keeps it there.
    auto* submitLayout = new QHBoxLayout(submit_);
    submitLayout->setContentsMargins(spacing::kLarge, 0, spacing::kLarge, 0);
    progress_ = new BusyIndicator(kIconSize - 4, submit_, scheme.onSurfaceVariant);
    progress_->setAttribute(Qt::WA_TransparentForMouseEvents);
    submitLayout->addWidget(progress_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    submitLayout->addStretch(1);
    progress_->hide();
    column->addWidget(submit_);

    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->setTitle(text.toStdString()); });
    // Enter in the title moves on to the description and doesn't submit.
    connect(title_, &QLineEdit::returnPressed, this, [this] { description_->setFocus(); });
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { state_->setDescription(description_->toPlainText().toStdString()); });
    // activated fires for a user's choice only, so the setCurrentIndex call in render doesn't come
    // back here as a new selection.
    connect(category_, &QComboBox::activated, this,
            [this](int index) { state_->selectCategory(category_->itemData(index).toString().toStdString()); });
    // Only asks to be closed; the opener does the closing. A request during sending is dropped.
    connect(close_, &QPushButton::clicked, this, [this] {
        if (!state_->isSubmitting()) emit closeRequested();
    });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    connect(state_, &BugReportDialogState::changed, this, [this] { render(); });
    // Has to come last: drawing the texts reaches every widget created above, as well as the
    // state.
    retranslateNow();
}

// The language is read at the press, and the chosen message is stored as finished text. An error
// already on screen therefore keeps its language if the interface language changes.
void BugReportDialog::submit() {
    const bool russian = AppLocalizations::of(this).language() == AppLanguage::ru;
    spawn(state_->submit(QString::fromUtf8(russian ? kEmptyTitle.ru : kEmptyTitle.en),
                         QString::fromUtf8(russian ? kEmptyDescription.ru : kEmptyDescription.en)),
          "BugReportDialog.submit");
}

void BugReportDialog::showEvent(QShowEvent* event) {
    retranslateNow();
    ScreenView::showEvent(event);
}

// Each accessible name is copied from the label or tooltip set just before it, so those pairs must
// keep their order. The closing render call is needed because the submit button's text depends on
// both the language and the busy state.
void BugReportDialog::retranslate(const AppLocalizations& texts) {
    heading_->setText(pick(texts, kHeading.localized()));
    close_->setToolTip(pick(texts, kCancel));
    close_->setAccessibleName(close_->toolTip());
    titleLabel_->setText(pick(texts, kTitleLabel.localized()));
    title_->setAccessibleName(titleLabel_->text());
    categoryLabel_->setText(pick(texts, kCategoryLabel.localized()));
    category_->setAccessibleName(categoryLabel_->text());
    for (int i = 0; i < category_->count(); ++i) category_->setItemText(i, pick(texts, kCategoryNames[i].localized()));
    descriptionLabel_->setText(pick(texts, kDescriptionLabel.localized()));
    description_->setAccessibleName(descriptionLabel_->text());
    render();
}

// Can be called at any time and repeatedly, as it derives everything from the current state and
// keeps nothing of its own.
void BugReportDialog::render() {
    const bool busy = state_->isSubmitting();
    // Looks the row up by the value sent, not by its translated text. A category outside the menu
    // gives -1, which leaves the box with no selection.
    const int index = category_->findData(QString::fromStdString(state_->selectedCategory()));
    if (category_->currentIndex() != index) category_->setCurrentIndex(index);
    for (QWidget* w : std::initializer_list<QWidget*>{title_, category_, description_, close_, submit_}) w->setEnabled(!busy);
    error_->setText(state_->formError());
    error_->setVisible(!state_->formError().isEmpty());
    const AppLocalizations& texts = AppLocalizations::of(this);
    submit_->setText(pick(texts, busy ? kSending.localized() : kSubmit.localized()));
    // The icon is removed while busy to make room for the indicator at the same edge. The last
    // argument tells whether the layout runs right to left.
    submit_->setIcon(busy ? QIcon()
                          : supportIcon(SupportIcon::send, appColorScheme().onPrimary, kIconSize,
                                        layoutDirection() == Qt::RightToLeft));
    progress_->setVisible(busy);
}

}  // namespace zelvo
