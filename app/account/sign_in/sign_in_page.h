// The sign-in page: what the sign-in gate shows while nobody is signed in. From back to front and top
// to bottom: the background, then a scrolling column at most 440 wide with the language selector, the
// welcome header and the card (flow tabs, provider buttons, method tabs, method card, the form of the
// flow and method, the submit button). It draws a SignInPageState and forwards every click and every
// keystroke to it.
//
// Controls carry the identifiers tests and tools find them by (object names): auth_language_selector,
// auth_submit_button, auth_register_email_code_button, seed_word_1 .. seed_word_12,
// seed_clipboard_copy_button, seed_backup_save_button, seed_saved_checkbox, seed_backup_import_button,
// seed_clipboard_paste_button; and of this page's own: auth_flow_login, auth_flow_register,
// auth_method_emailOtp / _loginPassword / _seedPhrase, auth_email_field, auth_email_code_field,
// auth_email_code_button, auth_login_field, auth_password_field, auth_password_confirmation_field,
// auth_register_email_field, auth_register_code_field, seed_new_phrase_button. The form's object name
// is its key ("login-emailOtp").
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvo {

class AppearanceController;
class ClientVersionPolicyService;
class SignInPageState;

// The twelve numbered word fields: 2 columns below a width of 360, else 3; 8 apart; each cell 3.2
// (2 columns) or 2.65 (3 columns) times as wide as high.
class RecoveryWordGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 360;
    static constexpr int kGap = 8;

    // Read-only: the words show and can be selected and copied, not edited. Editable: every change
    // goes to `onChanged` with the field's index (0..11) and its new text.
    RecoveryWordGrid(bool readOnly, std::function<void(int index, const QString& text)> onChanged,
                     QWidget* parent = nullptr);

    static int columnsFor(int width) { return width < kNarrowWidth ? 2 : 3; }
    int columns() const { return columnsFor(width()); }
    QLineEdit* field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    // Shows the words; a field already holding its word is left alone (the cursor stays).
    void setWords(const std::array<QString, 12>& words);
    void setHint(const QString& hint);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::array<QLineEdit*, 12> fields_{};
};

// A row of buttons that wraps onto further lines when they do not fit its width, from the start side.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;
    explicit WrapRow(QWidget* parent = nullptr) : QWidget(parent) {}
    void add(QWidget* child);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the children for `width` (when `apply`), and gives the height they take.
    int arrange(int width, bool apply) const;

    std::vector<QWidget*> children_;
};

// A note in a rounded box: an icon and a text.
class InfoNote : public QWidget {
    Q_OBJECT
public:
    explicit InfoNote(QWidget* parent = nullptr);
    void setText(const QString& text);

private:
    QLabel* text_;
};

struct SignInPageViewDependencies {
    AppearanceController& appearance;
    // The method tabs follow its disabled features; none: every method is offered.
    ClientVersionPolicyService* versionPolicy = nullptr;
};

class SignInPage : public ScreenView {
    Q_OBJECT
public:
    // The state goes with the page.
    SignInPage(SignInPageState* state, SignInPageViewDependencies dependencies, QWidget* parent = nullptr);
    ~SignInPage() override;

    SignInPageState& state() { return *state_; }
    // The form of the current flow and method.
    QWidget* form() const { return form_; }

    // The provider buttons (Telegram, Apple, Google, in that order), 10 apart, then the "or" divider;
    // with none, neither. The page owns them from now on; earlier ones are deleted.
    void setProviderButtons(const QList<QWidget*>& buttons);
    QWidget* providerArea() const { return providerArea_; }

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildCard(QVBoxLayout* column);
    // Draws the state: tabs, enabling, labels, field texts; a new form when its shape changed.
    void render();
    void rebuildMethodTabs();
    QWidget* buildForm();
    QWidget* buildEmailForm();
    QWidget* buildLoginForm();
    QWidget* buildRegisterLoginForm();
    QWidget* buildRegisterPhrasePanel();
    QWidget* buildSignInPhrasePanel();
    // The shape of the form: its key, and the parts that come and go inside it.
    QString formShape() const;
    void updateLanguagePill();
    QLineEdit* lineEdit(QWidget* parent, const char* name, int field);
    // The backdrop at the page's size, drawn once per size: every frame of the mascot repaints the
    // page under it.
    const QPixmap& backdrop();

    QPixmap backdrop_;
    SignInPageState* state_;
    SignInPageViewDependencies dependencies_;
    QScrollArea* scroll_;
    QToolButton* languagePill_;
    QLabel* title_;
    QLabel* subtitle_;
    std::array<QLabel*, 2> chips_{};
    QWidget* card_;
    QPushButton* flowLogin_;
    QPushButton* flowRegister_;
    QWidget* providerArea_;
    QVBoxLayout* providerLayout_;
    QWidget* methodRow_;
    QBoxLayout* methodRowLayout_;
    InfoNote* noMethodNote_;
    QLabel* methodTitle_;
    QLabel* methodDescription_;
    QLabel* methodIcon_;
    QVBoxLayout* formHolder_;
    QWidget* form_ = nullptr;
    QString formShape_;
    QPushButton* submit_;
    Subscription localeSubscription_;
    Subscription policySubscription_;
};

}  // namespace zelvo
