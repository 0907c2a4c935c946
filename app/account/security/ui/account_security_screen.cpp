/*
 * Builds the account security page, a header over a scrolling column of a notice and three cards,
 * and keeps it in step with its state object. The widgets are created once; edits are copied into
 * the state and clicks start its coroutines. When the state emits changed, the texts are set again
 * and the render step writes flags, labels and field contents back into the widgets, so the state
 * and not the widgets holds the truth. A thin page class places the screen in a navigator, and a
 * free coroutine finds that navigator to open the Telegram link page over it.
 */
#include "app/account/security/ui/account_security_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/plain_label.h"
#include "app/shell/ui/scrolling_column.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/ui/navigator.h"

namespace zelvo {
namespace {

constexpr int kColumnMaxWidth = 560;
// Shared by the header and the scrolling column, so the title and the cards keep the same side
// margin.
constexpr int kOuterMargin = 20;
constexpr int kCardRadius = 16;
constexpr int kNoticeIconSize = 20;
// What the column leaves free below its last control: a one-line message over the bottom of the page
// covers none of it once scrolled to the end.
constexpr int kMessageReserve = 80;

// The card's title, the same in every language.
constexpr const char* kTelegramTitle = "Telegram";

constexpr LocalizedText kTitle{"Account security", "Безопасность аккаунта", "账号安全", "أمان الحساب"};
// The ten minutes are only words here: hasFreshSignIn decides how long the notice holds, so a
// change of that period needs all four texts changed too.
constexpr LocalizedText kNoticeConfirmed{
    "Sign-in confirmed. You can change account details for 10 minutes.",
    "Вход подтверждён. В течение 10 минут можно менять данные аккаунта.",
    "登录已确认。10 分钟内可以修改 Telegram、邮箱、用户名和密码。",
    "تم تأكيد تسجيل الدخول. يمكن تعديل Telegram والبريد واسم المستخدم وكلمة المرور لمدة 10 دقائق."};
constexpr LocalizedText kNoticeNotConfirmed{
    "For important changes, we ask you to confirm sign-in again. This protects your account.",
    "Для важных изменений мы просим подтвердить вход ещё раз. Это защищает аккаунт.",
    "进行重要更改时，我们会要求再次确认登录，以保护账户。",
    "عند التغييرات المهمة نطلب تأكيد الدخول مرة أخرى لحماية الحساب."};
constexpr LocalizedText kTelegramLinkedSubtitle{"Telegram is linked to this account.",
                                                "Telegram уже привязан к этому аккаунту.", "Telegram 已绑定到此账号。",
                                                "Telegram مرتبط بهذا الحساب."};
constexpr LocalizedText kTelegramNotLinkedSubtitle{"Used for Telegram sign-in and Telegram Stars payments.",
                                                   "Нужен для входа через Telegram и оплаты Telegram Stars.",
                                                   "用于 Telegram 登录和 Telegram Stars 支付。",
                                                   "يستخدم للدخول عبر Telegram ومدفوعات Telegram Stars."};
constexpr LocalizedText kLinked{"Linked", "Привязан", "已绑定", "مرتبط"};
constexpr LocalizedText kLink{"Link", "Привязать", "绑定", "ربط"};
constexpr LocalizedText kEmail{"Email", "Почта", "邮箱", "البريد الإلكتروني"};
constexpr LocalizedText kEmailInvitation{"Add a recovery email for notifications and account recovery.",
                                         "Добавьте резервную почту для уведомлений и восстановления.",
                                         "添加备用邮箱，用于通知和账号恢复。",
                                         "أضف بريدا احتياطيا للتنبيهات واسترداد الحساب."};
// The address is appended directly, so the text brings its own separator: a trailing space, or in
// Chinese the full-width colon alone.
constexpr LocalizedText kVerifiedEmailPrefix{"Verified email: ", "Подтверждённая почта: ", "已验证邮箱：",
                                             "البريد المؤكد: "};
constexpr LocalizedText kGetCode{"Get code", "Получить код", "获取验证码", "الحصول على الرمز"};
constexpr LocalizedText kSendCodeAgain{"Send code again", "Отправить код ещё раз", "再次发送验证码",
                                       "إرسال الرمز مرة أخرى"};
constexpr LocalizedText kEmailCode{"Email code", "Код из почты", "邮件验证码", "رمز البريد الإلكتروني"};
constexpr LocalizedText kConfirmEmail{"Confirm email", "Подтвердить почту", "确认邮箱", "تأكيد البريد"};
constexpr LocalizedText kLoginTitle{"Username and password", "Логин и пароль", "用户名和密码",
                                    "اسم المستخدم وكلمة المرور"};
constexpr LocalizedText kLoginSetUp{"Login and password sign-in is already set up.",
                                    "Вход по логину и паролю уже настроен.", "此账号已设置用户名和密码登录。",
                                    "تم إعداد الدخول باسم المستخدم وكلمة المرور لهذا الحساب."};
constexpr LocalizedText kLoginInvitation{"Add a login and password as a backup sign-in method.",
                                         "Добавьте логин и пароль как запасной способ входа.",
                                         "添加用户名和密码作为备用登录方式。",
                                         "أضف اسم مستخدم وكلمة مرور كطريقة دخول احتياطية."};
constexpr LocalizedText kUsername{"Username", "Логин", "用户名", "اسم المستخدم"};
constexpr LocalizedText kPassword{"Password", "Пароль", "密码", "كلمة المرور"};
constexpr LocalizedText kUpdateLogin{"Update login and password", "Обновить логин и пароль", "更新用户名和密码",
                                     "تحديث اسم المستخدم وكلمة المرور"};
constexpr LocalizedText kSaveLogin{"Save login and password", "Сохранить логин и пароль", "保存用户名和密码",
                                   "حفظ اسم المستخدم وكلمة المرور"};

// Gives #AARRGGBB, alpha first, as Qt style sheets read it: opaque red becomes #ffff0000.
QString colourCss(const QColor& colour) { return colour.name(QColor::HexArgb); }

// Works on point sizes: 10 pt times 1.1 gives 11 pt. A font sized in pixels reports -1 from
// pointSizeF, so the font passed in needs a point size.
QFont scaled(QFont font, double factor, bool bold) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// A rounded card in the surface container colour; muted texts ("muted" set) dimmer.
QFrame* card(QWidget* parent, const char* name, QVBoxLayout** layout) {
    const ColorScheme& scheme = appColorScheme();
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The id selector keeps the background and the corners to the card itself; QLabel derives from
    // QFrame, so a plain QFrame rule would paint each label as well. The chained arg calls fill
    // the lowest free number first and must stay in this order.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; } QLabel { color: %4; }"
                                        " QLabel[muted=\"true\"] { color: %5; }")
                             .arg(name, colourCss(scheme.surfaceContainer))
                             .arg(kCardRadius)
                             .arg(colourCss(scheme.onSurface), colourCss(scheme.onSurfaceVariant)));
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    (*layout)->setSpacing(spacing::kSmall);
    return frame;
}

QLineEdit* field(QWidget* parent, const char* key) {
    const ColorScheme& scheme = appColorScheme();
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(key);
    edit->setMinimumHeight(40);
    // The password character is given as a Unicode code point and shows only in a field with
    // Password echo mode. All four colours go into one arg call, so inserted text is not scanned
    // again for markers.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                       " padding: 0 10px; lineedit-password-character: 8226; }"
                                       " QLineEdit:focus { border-color: %4; }")
                            .arg(colourCss(scheme.surfaceContainerHighest), colourCss(scheme.onSurface),
                                 colourCss(scheme.outlineVariant), colourCss(scheme.primary)));
    return edit;
}

QPushButton* button(QWidget* parent, const char* key, bool filled) {
    const ColorScheme& scheme = appColorScheme();
    auto* b = new QPushButton(parent);
    b->setObjectName(key);
    b->setMinimumHeight(40);
    const QColor background = filled ? scheme.primary : scheme.surfaceContainerHighest;
    const QColor ink = filled ? scheme.onPrimary : scheme.onSurface;
    // A filled button has a border in its own background colour, so both kinds keep the same 1 px
    // frame and size alike. The disabled rule uses %4 twice, for background and border.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                    " padding: 0 16px; } QPushButton:disabled { background: %4; color: %5; border-color: %4; }")
                         .arg(colourCss(background), colourCss(ink), colourCss(filled ? background : scheme.outlineVariant),
                              colourCss(scheme.surfaceContainerHigh), colourCss(scheme.outline)));
    return b;
}

// The card's style sheet matches this property when the label is polished. It is set during
// construction; changed later, it would show only after the style is polished again.
void mute(QLabel* label) { label->setProperty("muted", true); }

// Sets a field's text only when the state's differs, so typing keeps its cursor.
void showText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

// The state is made first and gets a reference to this screen while its child widgets do not exist
// yet. Then the widgets are built from top to bottom, wired to the state and filled.
AccountSecurityScreen::AccountSecurityScreen(AccountSecurityScreenDependencies dependencies, QWidget* parent)
    : ScreenView(parent), state_(std::make_unique<AccountSecurityScreenState>(std::move(dependencies), *this)) {
    setObjectName("accountSecurity");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: the title and the close button.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kOuterMargin, spacing::kMedium, kOuterMargin, spacing::kMedium);
    title_ = plainLabel(this, "title", false);
    title_->setFont(scaled(title_->font(), typescale::kTitle, true));
    bar->addWidget(title_, 1);
    close_ = new QPushButton(this);
    close_->setObjectName("close");
    close_->setIcon(lineIcon(LineIcon::close, appColorScheme().onSurface, 22));
    close_->setIconSize(QSize(22, 22));
    close_->setFlat(true);
    bar->addWidget(close_);
    outer->addLayout(bar);

    QVBoxLayout* columnLayout = addScrollingColumn(this, outer, kColumnMaxWidth, kOuterMargin, spacing::kLarge);
    // The cards are created as children of the widget that scrolls, reached here through its
    // layout.
    QWidget* column = columnLayout->parentWidget();

    // The confirmation notice; its look is set by render.
    notice_ = new QFrame(column);
    // render styles the frame through this id, so the name here and the one in its selector must
    // match.
    notice_->setObjectName("security_notice");
    auto* noticeLayout = new QHBoxLayout(notice_);
    noticeLayout->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    noticeLayout->setSpacing(spacing::kMedium);
    noticeIcon_ = new QLabel(notice_);
    noticeIcon_->setObjectName("noticeIcon");
    // Top alignment keeps the icon beside the first line when the text runs over several.
    noticeLayout->addWidget(noticeIcon_, 0, Qt::AlignTop);
    noticeText_ = plainLabel(notice_, "noticeText");
    noticeLayout->addWidget(noticeText_, 1);
    columnLayout->addWidget(notice_);

    // Telegram.
    QVBoxLayout* telegramLayout = nullptr;
    QFrame* telegram = card(column, "telegramCard", &telegramLayout);
    auto* telegramRow = new QHBoxLayout;
    telegramRow->setSpacing(spacing::kMedium);
    auto* telegramTexts = new QVBoxLayout;
    telegramTitle_ = plainLabel(telegram, "telegramTitle");
    telegramTitle_->setFont(scaled(telegramTitle_->font(), 1.1, true));
    telegramTitle_->setProperty("languageNeutral", true);
    telegramSubtitle_ = plainLabel(telegram, "telegramSubtitle");
    mute(telegramSubtitle_);
    telegramTexts->addWidget(telegramTitle_);
    telegramTexts->addWidget(telegramSubtitle_);
    telegramRow->addLayout(telegramTexts, 1);
    // Gives security_telegram_button, derived from the title: another title would also rename the
    // button. The string is a local so that c_str stays valid through the call.
    const std::string telegramKey = "security_" + QString(kTelegramTitle).toLower().toStdString() + "_button";
    telegramButton_ = button(telegram, telegramKey.c_str(), false);
    telegramRow->addWidget(telegramButton_, 0, Qt::AlignVCenter);
    telegramLayout->addLayout(telegramRow);
    columnLayout->addWidget(telegram);

    // E-mail.
    QVBoxLayout* emailLayout = nullptr;
    QFrame* email = card(column, "emailCard", &emailLayout);
    emailTitle_ = plainLabel(email, "emailTitle");
    emailTitle_->setFont(scaled(emailTitle_->font(), 1.1, true));
    emailSubtitle_ = plainLabel(email, "emailSubtitle");
    mute(emailSubtitle_);
    emailLabel_ = plainLabel(email, "emailLabel", false);
    emailField_ = field(email, "security_email_field");
    // A hint for on-screen keyboards and other input methods; QLineEdit itself does not filter by
    // it, so other characters can still reach the state.
    emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    codeButton_ = button(email, "security_email_code_button", false);
    codeLabel_ = plainLabel(email, "emailCodeLabel", false);
    codeField_ = field(email, "security_email_code_field");
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly);
    confirmButton_ = button(email, "security_email_confirm_button", true);
    emailLayout->addWidget(emailTitle_);
    emailLayout->addWidget(emailSubtitle_);
    emailLayout->addSpacing(spacing::kSmall);
    emailLayout->addWidget(emailLabel_);
    emailLayout->addWidget(emailField_);
    // In a row with a stretch the code button keeps its natural width, while the confirm button,
    // added to the card's layout directly, fills the card.
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(codeButton_);
    codeRow->addStretch(1);
    emailLayout->addLayout(codeRow);
    emailLayout->addWidget(codeLabel_);
    emailLayout->addWidget(codeField_);
    emailLayout->addWidget(confirmButton_);
    columnLayout->addWidget(email);

    // Username and password.
    QVBoxLayout* loginLayout = nullptr;
    QFrame* login = card(column, "loginCard", &loginLayout);
    loginTitle_ = plainLabel(login, "loginTitle");
    loginTitle_->setFont(scaled(loginTitle_->font(), 1.1, true));
    loginSubtitle_ = plainLabel(login, "loginSubtitle");
    mute(loginSubtitle_);
    loginLabel_ = plainLabel(login, "loginLabel", false);
    loginField_ = field(login, "security_login_field");
    loginField_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    passwordLabel_ = plainLabel(login, "passwordLabel", false);
    passwordField_ = field(login, "security_password_field");
    passwordField_->setEchoMode(QLineEdit::Password);
    saveButton_ = button(login, "security_password_save_button", true);
    loginLayout->addWidget(loginTitle_);
    loginLayout->addWidget(loginSubtitle_);
    loginLayout->addSpacing(spacing::kSmall);
    loginLayout->addWidget(loginLabel_);
    loginLayout->addWidget(loginField_);
    loginLayout->addWidget(passwordLabel_);
    loginLayout->addWidget(passwordField_);
    loginLayout->addSpacing(spacing::kSmall);
    loginLayout->addWidget(saveButton_);
    columnLayout->addWidget(login);
    // Takes the spare height when the window is taller than the cards, so that they stay together
    // at the top.
    columnLayout->addStretch(1);
    // Room for the messages the screen shows, so that they never cover the Save button.
    columnLayout->addSpacing(kMessageReserve);

    // The lambdas borrow this pointer. The screen owns the state and is the context of the
    // connections, which end with it.
    AccountSecurityScreenState* state = state_.get();
    connect(close_, &QPushButton::clicked, this, &AccountSecurityScreen::closeRequested);
    // textEdited fires for the user's edits and not for setText, so a value written by render is
    // not sent back to the state as input.
    connect(emailField_, &QLineEdit::textEdited, this, [state](const QString& t) { state->setEmail(t); });
    connect(codeField_, &QLineEdit::textEdited, this, [state](const QString& t) { state->setCode(t); });
    connect(loginField_, &QLineEdit::textEdited, this, [state](const QString& t) { state->setLogin(t); });
    connect(passwordField_, &QLineEdit::textEdited, this, [state](const QString& t) { state->setPassword(t); });
    // The click only starts the coroutine and returns; what it changes comes back through the
    // state's changed signal. The name passed to spawn labels the operation.
    connect(telegramButton_, &QPushButton::clicked, this,
            [state] { spawn(state->linkTelegram(), "AccountSecurity.linkTelegram"); });
    connect(codeButton_, &QPushButton::clicked, this,
            [state] { spawn(state->requestEmailLinkCode(), "AccountSecurity.requestEmailLinkCode"); });
    connect(confirmButton_, &QPushButton::clicked, this,
            [state] { spawn(state->confirmEmailLink(), "AccountSecurity.confirmEmailLink"); });
    connect(saveButton_, &QPushButton::clicked, this,
            [state] { spawn(state->saveLoginPassword(), "AccountSecurity.saveLoginPassword"); });
    // Rebuilt under the frame only: before it, the frame's first language change draws it.
    connect(state, &AccountSecurityScreenState::changed, this, [this] { retranslateNow(); });
    // The connection was made after the state was built and has missed whatever happened during
    // its construction; this call draws from the present values.
    retranslateNow();
}

// state_ is a member and so goes before the QWidget base deletes the child widgets.
AccountSecurityScreen::~AccountSecurityScreen() = default;

// Draws again at each showing, so a page that comes back into view judges hasFreshSignIn anew and
// does not keep the notice of its last draw.
void AccountSecurityScreen::showEvent(QShowEvent* event) {
    retranslateNow();
    ScreenView::showEvent(event);
}

// Sets the texts that depend on the language alone, then leaves those that also depend on the
// state to render. A change of state runs both, through retranslateNow.
void AccountSecurityScreen::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, kTitle));
    // The button shows an icon only, so this name is what a screen reader has to announce.
    close_->setAccessibleName(pick(texts, {"Close", "Закрыть", "关闭", "إغلاق"}));
    telegramTitle_->setText(QString::fromUtf8(kTelegramTitle));
    emailTitle_->setText(pick(texts, kEmail));
    emailLabel_->setText(pick(texts, kEmail));
    codeLabel_->setText(pick(texts, kEmailCode));
    confirmButton_->setText(pick(texts, kConfirmEmail));
    loginTitle_->setText(pick(texts, kLoginTitle));
    loginLabel_->setText(pick(texts, kUsername));
    passwordLabel_->setText(pick(texts, kPassword));
    render(texts);
}

// Writes the whole state into the widgets and keeps no record of the previous draw, so it can be
// repeated freely and callers need not say what changed.
void AccountSecurityScreen::render(const AppLocalizations& texts) {
    const AccountSecurityScreenState& state = *state_;
    const AccountSecurityStatus& status = state.status();
    const ColorScheme& scheme = appColorScheme();

    // The notice: evaluated at each rebuild.
    const bool fresh = state.hasFreshSignIn();
    noticeText_->setText(pick(texts, fresh ? kNoticeConfirmed : kNoticeNotConfirmed));
    noticeText_->setProperty("confirmed", fresh);
    // The notice takes its colours here and not at construction, as they change with the freshness
    // of the sign-in. The same ink goes to the text and the icon.
    const QColor background = fresh ? scheme.tertiaryContainer : scheme.surfaceContainerHigh;
    const QColor ink = fresh ? scheme.onTertiaryContainer : scheme.onSurfaceVariant;
    notice_->setStyleSheet(QStringLiteral("QFrame#security_notice { background: %1; border-radius: 12px; }"
                                          " QLabel { color: %2; }")
                               .arg(colourCss(background), colourCss(ink)));
    // The device pixel ratio goes along for a sharp icon: at a ratio of 2, 20 logical pixels cover
    // 40 physical ones.
    noticeIcon_->setPixmap(lineIconPixmap(fresh ? LineIcon::check : LineIcon::info, ink, kNoticeIconSize,
                                          devicePixelRatioF()));

    // Texts that may start with a Latin word still start on the page's reading side.
    const Qt::Alignment start = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // AlignAbsolute stops Qt from mirroring the flag in a right-to-left layout, where AlignRight
    // alone would land on the left.
    for (QLabel* label : {telegramTitle_, telegramSubtitle_, emailSubtitle_}) label->setAlignment(start);
    telegramSubtitle_->setText(pick(texts, status.telegramLinked ? kTelegramLinkedSubtitle : kTelegramNotLinkedSubtitle));
    telegramButton_->setText(pick(texts, status.telegramLinked ? kLinked : kLink));
    // Enabled also when linked: linking again starts the flow.
    telegramButton_->setEnabled(!state.linkingTelegram());

    emailSubtitle_->setText(status.verifiedEmail
                                ? pick(texts, kVerifiedEmailPrefix) + QString::fromStdString(*status.verifiedEmail)
                                : pick(texts, kEmailInvitation));
    showText(emailField_, state.email());
    codeButton_->setText(pick(texts, state.codeSent() ? kSendCodeAgain : kGetCode));
    // Off while a request runs, so a second click cannot start another before the first is
    // answered.
    codeButton_->setEnabled(!state.requestingCode());
    // The code's label, field and confirm button appear together once a code was sent. Until then
    // they leave no gap, since hidden widgets take no room in the layout.
    codeLabel_->setVisible(state.codeSent());
    codeField_->setVisible(state.codeSent());
    confirmButton_->setVisible(state.codeSent());
    showText(codeField_, state.code());
    confirmButton_->setEnabled(!state.confirmingEmail());

    loginSubtitle_->setText(pick(texts, status.passwordConfigured ? kLoginSetUp : kLoginInvitation));
    showText(loginField_, state.login());
    showText(passwordField_, state.password());
    // passwordConfigured changes the wording only; under either label the button starts the same
    // saveLoginPassword.
    saveButton_->setText(pick(texts, status.passwordConfigured ? kUpdateLogin : kSaveLogin));
    saveButton_->setEnabled(!state.savingPassword());
}

// ---- page ------------------------------------------------------------------------------------------

AccountSecurityPage::AccountSecurityPage(AccountSecurityScreenDependencies dependencies, QWidget* parent)
    : Page(parent) {
    setObjectName("accountSecurityPage");
    // The name its screen views are reported under.
    setProperty("routeName", "account_security");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new AccountSecurityScreen(std::move(dependencies), this);
    layout->addWidget(screen_);
    // The screen only asks to be closed; leaving the navigator is the page's part.
    connect(screen_, &AccountSecurityScreen::closeRequested, this, [this] { close(); });
}

void AccountSecurityPage::close() {
    leaveNavigator();
}

// Opens the Telegram page with the caller's callback and returns that page's result. The host
// serves only for the climb before the first wait, so it is not read while the page is open.
QCoro::Task<bool> openTelegramLinkPage(QWidget* host, TelegramSignInDependencies telegram,
                                       TelegramOnConfirmed onConfirmed) {
    Navigator* navigator = nullptr;
    for (QWidget* w = host; w && !navigator; w = w->parentWidget()) navigator = qobject_cast<Navigator*>(w);
    // Thrown inside a coroutine, so it reaches the caller at co_await and not at the call itself.
    if (!navigator) throw StateError("no navigator holds the account security screen");
    // This field and the callback are overwritten, whatever the caller put there; the rest of the
    // dependencies pass through unchanged.
    telegram.registration = false;
    telegram.onConfirmed = std::move(onConfirmed);
    auto opening = openTelegramSignIn(*navigator, std::move(telegram));
    co_return co_await std::move(opening);
}

}  // namespace zelvo
