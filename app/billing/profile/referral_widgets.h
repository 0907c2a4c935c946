// The pieces of the profile's referral card, plain views like those of profile_widgets.h:
//
//   TelegramLinkNotice  a tinted box: a title, a body and a button that links Telegram.
//   CopyableRow         a label over a value (at most two lines) and a copy button; the whole row
//                       copies too. Without an action it reads the "not ready" text and does nothing.
//   PromoCodeRow        the referral promo code's row ("profile_referral_code_copy_row", its copy
//                       button "profile_referral_code_copy_icon").
//   InviteLinkRow       the invite link's row ("profile_referral_link_copy_row", its copy button
//                       "profile_referral_copy_icon"); the link reads left to right.
//   PromoCodeEntry      an icon, a title and a description, a single-line input that writes capitals,
//                       an "Apply" button (a small progress indicator while applying, when the input
//                       and the button are disabled), and the result line, red for an error and green
//                       otherwise.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zelvo {

class BusyIndicator;
class ClampedText;

struct TelegramLinkNoticeValues {
    QString title;
    QString body;
    QString buttonLabel;
    std::function<void()> onLink;
};

class TelegramLinkNotice : public QWidget {
    Q_OBJECT
public:
    explicit TelegramLinkNotice(QWidget* parent = nullptr);
    void present(TelegramLinkNoticeValues values);
    QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TelegramLinkNoticeValues values_;
    QLabel* title_;
    QLabel* body_;
    QPushButton* button_;
};

struct CopyableRowValues {
    QString label;
    QString text;         // what the row shows when it has an action
    QString placeholder;  // what it shows without one
    QString copyTooltip;
    std::function<void()> onCopy;  // empty: not ready
};

class CopyableRow : public QWidget {
    Q_OBJECT
public:
    // `rowName` and `copyName`: the object names of the row and of its copy button.
    CopyableRow(const char* rowName, const char* copyName, QWidget* parent = nullptr);
    void present(CopyableRowValues values);
    QString shownText() const;
    QToolButton* copyButton() const { return copy_; }
    bool ready() const { return static_cast<bool>(values_.onCopy); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CopyableRowValues values_;
    QLabel* label_;
    ClampedText* text_;
    QToolButton* copy_;
};

class PromoCodeRow : public CopyableRow {
    Q_OBJECT
public:
    explicit PromoCodeRow(QWidget* parent = nullptr);
};

class InviteLinkRow : public CopyableRow {
    Q_OBJECT
public:
    explicit InviteLinkRow(QWidget* parent = nullptr);
};

struct PromoCodeEntryValues {
    bool applying = false;
    QString message;
    bool messageIsError = false;
    QString title;
    QString description;
    QString hint;
    QString buttonLabel;
    QString busyLabel;
    std::function<void()> onApply;
};

class PromoCodeEntry : public QWidget {
    Q_OBJECT
public:
    // `onEdited` hears every change of the input's text (already in capitals).
    explicit PromoCodeEntry(std::function<void(const QString&)> onEdited, QWidget* parent = nullptr);
    void present(PromoCodeEntryValues values);
    QLineEdit* field() const { return field_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* message() const { return message_; }
    BusyIndicator* busyIndicator() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    PromoCodeEntryValues values_;
    QLabel* title_;
    QLabel* description_;
    QLineEdit* field_;
    QPushButton* apply_;
    BusyIndicator* busy_;
    QLabel* message_;
};

}  // namespace zelvo
