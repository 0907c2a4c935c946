/*
 * Builds and runs the modal dialog that asks the user to confirm their sign-in again. The view
 * makes the forms for all methods once, passes input and clicks to a shared state object, and
 * redraws itself from that state on each change signal, so the state decides what is shown and
 * enabled. Coroutines of the state do the sending, checking and importing. The opening functions
 * put the view in a sheet, hide that sheet while the Telegram page is open, and turn the outcome
 * into a bool. The state must outlive the view, which keeps a reference to it.
 */
#include "app/account/security/confirmation/sign_in_confirmation_dialog.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/painters/google_logo_painter.h"
#include "engine/async/spawn.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/icon_label_button.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/pending_result.h"

namespace zelvo {
namespace {

// Each text lists its translations in one fixed order: English, Russian, Chinese, Arabic. A new
// text must keep that order, since the position alone tells the languages apart.
constexpr LocalizedText kTitle{"Confirm sign-in", "Подтвердите вход", "确认登录", "تأكيد تسجيل الدخول"};
constexpr LocalizedText kSubtitle{"Confirm sign-in again to change account details.",
                                  "Подтвердите вход ещё раз, чтобы изменить данные аккаунта.",
                                  "请再次确认登录，以更改账户信息。", "أكد الدخول مرة أخرى لتغيير بيانات الحساب."};
// The sentence is cut in two because the address stands at a different place in each language: in
// Chinese the verb follows it. The parts are joined with nothing between them, so the blanks at
// their ends are part of the text.
constexpr LocalizedText kSendingBefore{"Sending a code to ", "Отправляем код на ", "正在向 ", "نرسل رمزا إلى "};
constexpr LocalizedText kSendingAfter{". Enter it to continue.", ". Введите его, чтобы продолжить.",
                                      " 发送验证码。输入验证码即可继续。", ". أدخل الرمز للمتابعة."};
// Replaces the sending pair once the state reports the code as sent, and is joined around the
// address in the same way.
constexpr LocalizedText kSentBefore{"Code sent to ", "Код отправлен на ", "验证码已发送到 ", "تم إرسال الرمز إلى "};
constexpr LocalizedText kSentAfter{".", ".", "。", "."};
constexpr LocalizedText kCodeField{"Email code", "Код из почты", "邮件验证码", "رمز البريد الإلكتروني"};
constexpr LocalizedText kPasswordText{"Enter the username and password for this account.",
                                      "Введите логин и пароль от этого аккаунта.", "输入此账号的用户名和密码。",
                                      "أدخل اسم المستخدم وكلمة المرور لهذا الحساب."};
constexpr LocalizedText kLoginField{"Username", "Логин", "用户名", "اسم المستخدم"};
constexpr LocalizedText kPasswordField{"Password", "Пароль", "密码", "كلمة المرور"};
constexpr LocalizedText kTelegramText{
    "Confirm sign-in with Telegram to continue changing account details.",
    "Подтвердите вход через Telegram, чтобы продолжить изменение данных.",
    "通过 Telegram 确认登录后即可继续修改账号信息。", "أكد تسجيل الدخول عبر Telegram لمتابعة تعديل بيانات الحساب."};
constexpr LocalizedText kAppleNote{"Secure Apple ID sign-in", "Безопасный вход по Apple ID", "通过 Apple ID 安全登录",
                                   "تسجيل دخول آمن باستخدام Apple ID"};
constexpr LocalizedText kGoogleNote{"Secure Google account sign-in", "Безопасный вход по Google аккаунту",
                                    "通过 Google 账号安全登录", "تسجيل دخول آمن باستخدام حساب Google"};
constexpr LocalizedText kPhraseNote{"Enter the recovery phrase for this account.",
                                    "Введите фразу восстановления от этого аккаунта.", "输入此账号的恢复短语。",
                                    "أدخل عبارة الاسترداد لهذا الحساب."};
constexpr LocalizedText kPhraseField{"Recovery phrase", "Фраза восстановления", "恢复短语", "عبارة الاسترداد"};
constexpr LocalizedText kPhraseHint{
    "Paste the full phrase into the first field — Zelvo will split the words automatically.",
    "Вставьте всю фразу в первое поле — Zelvo разложит слова автоматически.",
    "把完整短语粘贴到第一个输入框，Zelvo 会自动拆分。", "الصق العبارة كاملة في الحقل الأول، وسيقسمها Zelvo تلقائياً."};
constexpr LocalizedText kImportChip{"Import encrypted file", "Импорт защищённого файла", "导入加密文件",
                                    "استيراد ملف مشفر"};
constexpr LocalizedText kPasteChip{"Paste phrase", "Вставить фразу", "粘贴短语", "لصق العبارة"};
constexpr LocalizedText kNoMethod{
    "Add Telegram, email, or login and password to confirm important changes.",
    "Добавьте Telegram, почту или логин с паролем, чтобы подтверждать важные изменения.",
    "此账号没有可用的重新授权方式。请用其他方式登录后添加邮箱、Telegram 或用户名和密码。",
    "لا توجد طريقة إعادة تفويض متاحة لهذا الحساب. أضف بريدا أو Telegram أو اسم مستخدم وكلمة مرور بعد تسجيل الدخول "
    "بطريقة أخرى."};
constexpr LocalizedText kResend{"Send again", "Отправить ещё раз", "重新发送", "إرسال مرة أخرى"};
// Stands on the resend button while a code is on its way; the button is disabled for that time.
constexpr LocalizedText kResendBusy{"Sending", "Отправляем", "发送中", "جار الإرسال"};
constexpr LocalizedText kSubmitBusy{"Checking", "Проверяем", "检查中", "جار التحقق"};
constexpr LocalizedText kSubmitTelegram{"Open Telegram", "Открыть Telegram", "打开 Telegram", "فتح Telegram"};
constexpr LocalizedText kSubmitApple{"Sign in with Apple", "Войти через Apple", "使用 Apple 登录",
                                     "تسجيل الدخول باستخدام Apple"};
constexpr LocalizedText kSubmitGoogle{"Sign in with Google", "Войти через Google", "使用 Google 登录",
                                      "تسجيل الدخول باستخدام Google"};
// Shared by the e-mail, password and recovery phrase forms, whose submit button names no outside
// service.
constexpr LocalizedText kSubmitOther{"Continue", "Продолжить", "继续", "متابعة"};
constexpr LocalizedText kCancel{"Cancel", "Отмена", "取消", "إلغاء"};

using Method = AccountSecurityReauthMethod;

constexpr int kTileSize = 48;
constexpr int kNoteIconSize = 22;
constexpr int kButtonIconSize = 18;
// Multiplied by the font's line spacing to cap the subtitle's height, so a larger font gets a
// taller cap and not fewer lines.
constexpr int kSubtitleMaxLines = 6;

// The pictures of the dialog, drawn in code.
enum class Glyph { email, login, telegram, apple, google, key, lock, forward, error, file, paste };

// The switch has no default, so a compiler can warn when a new method lacks a picture. The return
// after it serves only a value outside the enumeration.
Glyph glyphOf(Method method) {
    switch (method) {
        case Method::email: return Glyph::email;
        case Method::password: return Glyph::login;
        case Method::telegram: return Glyph::telegram;
        case Method::apple: return Glyph::apple;
        case Method::google: return Glyph::google;
        case Method::seedPhrase: return Glyph::key;
        case Method::unavailable: return Glyph::lock;
    }
    return Glyph::lock;
}

// Paints `glyph` into the square (0, 0, s, s) in `ink`; mirrored right to left where it points.
void paintGlyph(QPainter& painter, Glyph glyph, double s, const QColor& ink, bool rightToLeft) {
    // Each way out of this function must restore the painter, the early return for Google
    // included, because the pen, brush and mirroring set here would otherwise stay on the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The Google logo has a painter of its own that takes no ink, and it is never mirrored. It is
    // inset by a tenth on each side: for s = 20 it starts at (2, 2) and is 16 wide.
    if (glyph == Glyph::google) {
        painter.translate(s * 0.1, s * 0.1);
        GoogleLogoPainter().paint(painter, QSizeF(s * 0.8, s * 0.8));
        painter.restore();
        return;
    }
    // Moving by s and then scaling by -1 maps x to s - x, so with s = 20 a point at 4 lands on 16
    // and the drawing stays inside its square. With the two calls swapped, it would land outside.
    if (rightToLeft && (glyph == Glyph::telegram || glyph == Glyph::forward)) {
        painter.translate(s, 0);
        painter.scale(-1, 1);
    }
    // The stroke grows with the size but never gets thinner than 1.5: a glyph of 18 would have
    // 1.44 and gets 1.5, while one of 22 gets 1.76.
    QPen pen(ink, std::max(1.5, s * 0.08));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The coordinates below are fractions of s, so the shapes keep their proportions at any size.
    // Outlined glyphs use the pen set above; the solid ones switch it off and fill with the ink.
    switch (glyph) {
        case Glyph::email: {
            const QRectF box(s * 0.12, s * 0.24, s * 0.76, s * 0.52);
            painter.drawRoundedRect(box, s * 0.06, s * 0.06);
            QPainterPath flap;
            flap.moveTo(box.topLeft() + QPointF(s * 0.04, s * 0.04));
            flap.lineTo(s * 0.5, s * 0.52);
            flap.lineTo(box.topRight() + QPointF(-s * 0.04, s * 0.04));
            painter.drawPath(flap);
            break;
        }
        case Glyph::login: {
            painter.drawEllipse(QRectF(s * 0.34, s * 0.14, s * 0.32, s * 0.32));
            QPainterPath shoulders;
            shoulders.moveTo(s * 0.18, s * 0.86);
            shoulders.cubicTo(s * 0.2, s * 0.56, s * 0.8, s * 0.56, s * 0.82, s * 0.86);
            painter.drawPath(shoulders);
            break;
        }
        // A solid shape: without the pen the corners stay sharp and the outline does not grow by
        // half a stroke.
        case Glyph::telegram: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            QPainterPath plane;
            plane.moveTo(s * 0.14, s * 0.50);
            plane.lineTo(s * 0.86, s * 0.22);
            plane.lineTo(s * 0.74, s * 0.80);
            plane.lineTo(s * 0.50, s * 0.63);
            plane.lineTo(s * 0.40, s * 0.78);
            plane.lineTo(s * 0.38, s * 0.58);
            plane.closeSubpath();
            painter.drawPath(plane);
            break;
        }
        // The bite is cut out of the body's path and not painted over it, so whatever lies behind
        // the glyph shows through. The leaf is a separate ellipse on top.
        case Glyph::apple: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            QPainterPath body;
            body.addEllipse(QRectF(s * 0.2, s * 0.3, s * 0.6, s * 0.58));
            QPainterPath bite;
            bite.addEllipse(QRectF(s * 0.68, s * 0.36, s * 0.24, s * 0.24));
            painter.drawPath(body.subtracted(bite));
            painter.drawEllipse(QRectF(s * 0.47, s * 0.08, s * 0.14, s * 0.2));
            break;
        }
        case Glyph::key: {
            painter.drawEllipse(QRectF(s * 0.12, s * 0.32, s * 0.36, s * 0.36));
            painter.drawLine(QPointF(s * 0.48, s * 0.5), QPointF(s * 0.88, s * 0.5));
            painter.drawLine(QPointF(s * 0.76, s * 0.5), QPointF(s * 0.76, s * 0.66));
            painter.drawLine(QPointF(s * 0.64, s * 0.5), QPointF(s * 0.64, s * 0.62));
            break;
        }
        // The arc starts at 180 degrees, the left end, and sweeps -180, which is clockwise over
        // the top to the right end. QPainterPath takes whole degrees here, unlike
        // QPainter::drawArc, which counts sixteenths.
        case Glyph::lock: {
            painter.drawRoundedRect(QRectF(s * 0.2, s * 0.44, s * 0.6, s * 0.44), s * 0.08, s * 0.08);
            QPainterPath shackle;
            shackle.moveTo(s * 0.32, s * 0.44);
            shackle.lineTo(s * 0.32, s * 0.32);
            shackle.arcTo(QRectF(s * 0.32, s * 0.12, s * 0.36, s * 0.36), 180, -180);
            shackle.lineTo(s * 0.68, s * 0.44);
            painter.drawPath(shackle);
            break;
        }
        case Glyph::forward: {
            painter.drawLine(QPointF(s * 0.18, s * 0.5), QPointF(s * 0.82, s * 0.5));
            QPainterPath head;
            head.moveTo(s * 0.56, s * 0.24);
            head.lineTo(s * 0.82, s * 0.5);
            head.lineTo(s * 0.56, s * 0.76);
            painter.drawPath(head);
            break;
        }
        // The dot of the exclamation mark is a single point; it shows as a round dot because the
        // pen has a width and a round cap.
        case Glyph::error: {
            painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
            painter.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.56));
            painter.drawPoint(QPointF(s * 0.5, s * 0.72));
            break;
        }
        // A page with a cut corner and a small padlock on it. The angles of drawArc are in
        // sixteenths of a degree, so 180 * 16 is the upper half circle that forms the padlock's
        // bow.
        case Glyph::file: {
            QPainterPath page;
            page.moveTo(s * 0.24, s * 0.1);
            page.lineTo(s * 0.6, s * 0.1);
            page.lineTo(s * 0.78, s * 0.28);
            page.lineTo(s * 0.78, s * 0.9);
            page.lineTo(s * 0.24, s * 0.9);
            page.closeSubpath();
            painter.drawPath(page);
            painter.drawRoundedRect(QRectF(s * 0.38, s * 0.56, s * 0.26, s * 0.2), s * 0.03, s * 0.03);
            painter.drawArc(QRectF(s * 0.42, s * 0.42, s * 0.18, s * 0.24), 0, 180 * 16);
            break;
        }
        case Glyph::paste: {
            painter.drawRoundedRect(QRectF(s * 0.2, s * 0.18, s * 0.6, s * 0.72), s * 0.06, s * 0.06);
            painter.drawRoundedRect(QRectF(s * 0.36, s * 0.1, s * 0.28, s * 0.16), s * 0.04, s * 0.04);
            painter.drawLine(QPointF(s * 0.34, s * 0.48), QPointF(s * 0.66, s * 0.48));
            painter.drawLine(QPointF(s * 0.34, s * 0.66), QPointF(s * 0.58, s * 0.66));
            break;
        }
        // Google has already returned above; the case is here so that the switch names each glyph
        // and needs no default.
        case Glyph::google: break;
    }
    painter.restore();
}

// Draws the glyph at twice the pixel density, so it stays sharp on dense screens. A size of 18
// gives a pixmap of 36 by 36 pixels, yet the painting still uses coordinates from 0 to 18, because
// the device pixel ratio is set before the painter is opened.
QIcon glyphIcon(Glyph glyph, int size, const QColor& ink, bool rightToLeft) {
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels, so it must be cleared before a glyph that covers only
    // part of it is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, glyph, size, ink, rightToLeft);
    // Painting has to be finished before the pixmap is handed on to the icon, since the painter
    // would still be active on it otherwise.
    painter.end();
    return QIcon(pixmap);
}

// Writes the colour as #AARRGGBB, a form Qt style sheets read, so the alpha set by withAlpha is
// kept.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// Fills the template in two steps. The first arg call replaces the nine lowest markers, %1 to %9,
// and the second the four that remain, %10 to %13, so the order of the colours must follow the
// numbers. The scroll bar's rules are appended after that, so no marker replacement touches them.
// The alphas 30 and 97 out of 255 are about 12 % and 38 %.
QString dialogStyleSheet() {
    const ColorScheme& s = appColorScheme();
    return QString(R"(
        QLabel { color: %3; }
        QLabel[secondary="true"] { color: %1; }
        QLineEdit, QPlainTextEdit { background: %2; color: %3; border: 1px solid %4; border-radius: 10px;
                                    padding: 8px 10px; lineedit-password-character: 8226; }
        QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %5; }
        QPushButton[role="filled"] { background: %5; color: %6; border: none; border-radius: 12px;
                                     padding: 10px 16px; font-weight: bold; }
        QPushButton[role="filled"]:disabled { background: %7; color: %8; }
        QPushButton[role="text"] { background: transparent; color: %5; border: none; padding: 10px 12px; }
        QPushButton[role="text"]:disabled { color: %8; }
        QPushButton[role="chip"] { background: %9; color: %10; border: 1px solid %4; border-radius: 10px;
                                   padding: 6px 10px; }
        QPushButton[role="chip"]:disabled { background: %7; color: %8; }
        #security_reauth_error_banner { background: %11; border-radius: 12px; }
        #security_reauth_error_banner QLabel { color: %12; }
        #ConfirmationMethodNote { background: %13; border: 1px solid %4; border-radius: 12px; }
    )")
        .arg(css(s.onSurfaceVariant), css(s.surfaceContainerHighest), css(s.onSurface), css(s.outlineVariant),
             css(s.primary), css(s.onPrimary), css(withAlpha(s.onSurface, 30)), css(withAlpha(s.onSurface, 97)),
             css(s.secondaryContainer))
        .arg(css(s.onSecondaryContainer), css(s.errorContainer), css(s.onErrorContainer),
             css(s.surfaceContainerHigh)) +
           thinScrollBarStyleSheet(s.outlineVariant);
}

// Plain text keeps an address or an error message from being read as markup. The secondary
// property selects the quieter colour in the style sheet; it is set before the label is first
// styled, as a later change would need a new polish.
QLabel* plainLabel(QWidget* parent, const char* name, bool secondary = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) label->setProperty("secondary", true);
    return label;
}

// The role decides which block of the style sheet applies: filled, text or chip. Another value
// would leave the button without any of these styles.
QPushButton* makeButton(QWidget* parent, const char* role, const char* name) {
    auto* b = new QPushButton(parent);
    b->setProperty("role", role);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A small square showing one glyph.
class GlyphView : public QWidget {
public:
    // The default ink is looked up at each construction and then kept, so a view that already
    // exists does not follow a later change of the colour scheme.
    GlyphView(Glyph glyph, int size, QWidget* parent, QColor ink = appColorScheme().onSurfaceVariant)
        : QWidget(parent), glyph_(glyph), ink_(std::move(ink)) {
        setFixedSize(size, size);
        // Clicks pass through to the widget underneath, so the picture never gets in the way of
        // its row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintGlyph(painter, glyph_, width(), ink_, layoutDirection() == Qt::RightToLeft);
    }

private:
    Glyph glyph_;
    QColor ink_;
};

// A note row (ConfirmationMethodNote): an icon and a text.
QWidget* methodNote(QWidget* parent, const char* name, Glyph glyph, QLabel** text) {
    // All notes share one object name because the style sheet selects them by it. The name that
    // tells them apart goes on the label and into the key property. The caller receives the label
    // through the text pointer, to fill it on translation.
    auto* note = new QFrame(parent);
    note->setObjectName("ConfirmationMethodNote");
    note->setProperty("key", name);
    note->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(note);
    layout->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    layout->setSpacing(spacing::kMedium);
    layout->addWidget(new GlyphView(glyph, kNoteIconSize, note), 0, Qt::AlignTop);
    *text = plainLabel(note, name);
    layout->addWidget(*text, 1);
    return note;
}

// Hands the same label out twice: as the return value, to be added to a layout in the same
// expression, and through the pointer, to be kept for translation.
QWidget* fieldLabel(QWidget* parent, const char* name, QLabel** label) {
    *label = plainLabel(parent, name, true);
    return *label;
}

}  // namespace

// The header's square tile with the method's icon.
class ConfirmationMethodTile : public QWidget {
public:
    explicit ConfirmationMethodTile(QWidget* parent) : QWidget(parent) {
        setObjectName("security_reauth_method_tile");
        setFixedSize(kTileSize, kTileSize);
    }
    // Called on every render, so it repaints only when the method really differs.
    void setMethod(Method method) {
        if (method_ == method) return;
        method_ = method;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The scheme is read at each paint, so the tile follows a changed theme on its next
        // repaint.
        const ColorScheme& s = appColorScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Google's logo brings its own colours and gets a white plate whatever the theme; the
        // other methods draw in the ink that belongs to the primary container.
        painter.setBrush(method_ == Method::google ? QColor(Qt::white) : s.primaryContainer);
        painter.drawRoundedRect(QRectF(rect()), kTileSize / 4.0, kTileSize / 4.0);
        // The glyph takes 56 % of the tile and is centred: 48 gives 26.88, with a margin of 10.56
        // on each side.
        const double inner = kTileSize * 0.56;
        painter.translate((kTileSize - inner) / 2, (kTileSize - inner) / 2);
        paintGlyph(painter, glyphOf(method_), inner, s.onPrimaryContainer, layoutDirection() == Qt::RightToLeft);
    }

private:
    Method method_ = Method::unavailable;
};


namespace {

// An icon-and-label button that may be narrower than its label (the label is then cut).
class OneLineButton : public IconLabelButton {
public:
    using IconLabelButton::IconLabelButton;
    // Room for the gap between icon and label that the painting adds, and bold text.
    QSize sizeHint() const override { return IconLabelButton::sizeHint() + QSize(spacing::kMedium, 0); }
    // Narrower than its label when it must be: the label is then cut.
    QSize minimumSizeHint() const override {
        // Caps the least width at 64 and leaves a smaller one as it is: 140 becomes 64, 50 stays
        // 50. Without the cap, long translations could force the row to be wider than the dialog.
        QSize hint = IconLabelButton::minimumSizeHint();
        hint.setWidth(std::min(hint.width(), 64));
        return hint;
    }
};

// Works as makeButton does, but gives a button that can shrink, which the bottom row needs when
// three labels share it.
OneLineButton* makeOneLineButton(QWidget* parent, const char* role, const char* name) {
    auto* b = new OneLineButton(parent);
    b->setProperty("role", role);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// ---- view ------------------------------------------------------------------------------------------

SignInConfirmationDialog::SignInConfirmationDialog(SignInConfirmationDialogState& state, QWidget* parent)
    : ScreenView(parent), state_(state) {
    // Builds the widgets for all methods up front, then connects them, then sets the first texts.
    // No form is created or destroyed later; render only shows and hides them, so typed input
    // survives a change of method.
    setObjectName("SignInConfirmationDialog");
    setStyleSheet(dialogStyleSheet());
    setMaximumWidth(kMaxWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kLarge);

    // Header.
    auto* header = new QWidget(this);
    header->setObjectName("SignInConfirmationHeader");
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(spacing::kMedium);
    tile_ = new ConfirmationMethodTile(header);
    headerLayout->addWidget(tile_, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    title_ = plainLabel(header, "security_reauth_title");
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    title_->setFont(titleFont);
    subtitle_ = plainLabel(header, "security_reauth_subtitle", true);
    // A subtitle of more than six lines is clipped, which keeps the header from taking the height
    // that the body needs.
    subtitle_->setMaximumHeight(subtitle_->fontMetrics().lineSpacing() * kSubtitleMaxLines);
    headerTexts->addWidget(title_);
    headerTexts->addWidget(subtitle_);
    headerLayout->addLayout(headerTexts, 1);
    layout->addWidget(header);

    // The scrolling body.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("security_reauth_body");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The body is always made as wide as the view and its labels wrap, so only the height can
    // overflow.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selectors reach the viewport and the body inside it, so the sheet's own surface shows
    // through in place of the default background.
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    body_ = new QWidget(scroll_);
    auto* bodyLayout = new QVBoxLayout(body_);
    // A little room below the last row, which the text of a right-to-left row may need beyond its
    // measured height.
    bodyLayout->setContentsMargins(0, 0, 0, spacing::kSmall / 2);
    bodyLayout->setSpacing(spacing::kMedium);

    // E-mail.
    emailForm_ = new QWidget(body_);
    emailForm_->setObjectName("security_reauth_email_form");
    auto* emailLayout = new QVBoxLayout(emailForm_);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    emailLayout->setSpacing(spacing::kSmall);
    emailText_ = plainLabel(emailForm_, "security_reauth_email_text");
    // It holds the user's address, which is the same in every language.
    emailText_->setProperty("languageNeutral", true);
    emailLayout->addWidget(emailText_);
    emailLayout->addWidget(fieldLabel(emailForm_, "security_reauth_email_code_label", &codeLabel_));
    codeField_ = new QLineEdit(emailForm_);
    codeField_->setObjectName("security_reauth_email_code_field");
    // Input hints guide on-screen keyboards and input methods only. They do not filter typed or
    // pasted characters, so the state can receive other text than digits.
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    emailLayout->addWidget(codeField_);
    bodyLayout->addWidget(emailForm_);

    // Login and password.
    passwordForm_ = new QWidget(body_);
    passwordForm_->setObjectName("security_reauth_password_form");
    auto* passwordLayout = new QVBoxLayout(passwordForm_);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->setSpacing(spacing::kSmall);
    passwordText_ = plainLabel(passwordForm_, "security_reauth_password_text");
    passwordLayout->addWidget(passwordText_);
    passwordLayout->addWidget(fieldLabel(passwordForm_, "security_reauth_login_label", &loginLabel_));
    loginField_ = new QLineEdit(passwordForm_);
    loginField_->setObjectName("security_reauth_login_field");
    loginField_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    passwordLayout->addWidget(loginField_);
    passwordLayout->addWidget(fieldLabel(passwordForm_, "security_reauth_password_label", &passwordLabel_));
    passwordField_ = new QLineEdit(passwordForm_);
    passwordField_->setObjectName("security_reauth_password_field");
    // The characters are masked on screen, while the state still receives the real text through
    // textEdited.
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    passwordLayout->addWidget(passwordField_);
    bodyLayout->addWidget(passwordForm_);

    // Telegram, Apple, Google.
    telegramText_ = plainLabel(body_, "security_reauth_telegram_text");
    bodyLayout->addWidget(telegramText_);
    appleNote_ = methodNote(body_, "security_reauth_apple_note", Glyph::apple, &appleNoteText_);
    bodyLayout->addWidget(appleNote_);
    googleNote_ = methodNote(body_, "security_reauth_google_note", Glyph::google, &googleNoteText_);
    bodyLayout->addWidget(googleNote_);

    // Recovery phrase.
    seedForm_ = new QWidget(body_);
    seedForm_->setObjectName("security_reauth_seed_form");
    auto* seedLayout = new QVBoxLayout(seedForm_);
    seedLayout->setContentsMargins(0, 0, 0, 0);
    seedLayout->setSpacing(spacing::kSmall);
    seedLayout->addWidget(methodNote(seedForm_, "security_reauth_seed_note", Glyph::key, &seedNoteText_));
    seedLayout->addWidget(fieldLabel(seedForm_, "security_reauth_seed_label", &seedLabel_));
    seedField_ = new QPlainTextEdit(seedForm_);
    seedField_->setObjectName("security_reauth_seed_field");
    // Tab moves on to the next control. A multi-line editor would otherwise insert a tab character
    // and hold the keyboard focus.
    seedField_->setTabChangesFocus(true);
    seedField_->setInputMethodHints(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    // Four text lines plus 24 pixels for the frame and padding: a line spacing of 16 gives 88.
    // Longer input scrolls inside the field.
    seedField_->setFixedHeight(seedField_->fontMetrics().lineSpacing() * 4 + 24);
    // A multi-line editor has no returnPressed signal, so submitting by keyboard is handled in
    // eventFilter.
    seedField_->installEventFilter(this);
    seedLayout->addWidget(seedField_);
    seedHint_ = plainLabel(seedForm_, "security_reauth_seed_hint", true);
    seedLayout->addWidget(seedHint_);
    auto* chips = new QWidget(seedForm_);
    chipsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, chips);
    chipsLayout_->setContentsMargins(0, 0, 0, 0);
    chipsLayout_->setSpacing(spacing::kSmall);
    importChip_ = makeButton(chips, "chip", "security_reauth_seed_import_button");
    pasteChip_ = makeButton(chips, "chip", "security_reauth_seed_paste_button");
    chipsLayout_->addWidget(importChip_);
    chipsLayout_->addWidget(pasteChip_);
    chipsLayout_->addStretch(1);
    seedLayout->addWidget(chips);
    bodyLayout->addWidget(seedForm_);

    unavailableText_ = plainLabel(body_, "security_reauth_unavailable_text");
    bodyLayout->addWidget(unavailableText_);

    // The error banner.
    errorBanner_ = new QFrame(body_);
    errorBanner_->setObjectName("security_reauth_error_banner");
    errorBanner_->setAttribute(Qt::WA_StyledBackground);
    auto* bannerLayout = new QHBoxLayout(errorBanner_);
    bannerLayout->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    bannerLayout->setSpacing(spacing::kSmall);
    auto* errorIcon = new GlyphView(Glyph::error, kNoteIconSize, errorBanner_, appColorScheme().onErrorContainer);
    bannerLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    errorText_ = plainLabel(errorBanner_, "security_reauth_error_text");
    QFont bold = errorText_->font();
    bold.setBold(true);
    errorText_->setFont(bold);
    bannerLayout->addWidget(errorText_, 1);
    bodyLayout->addWidget(errorBanner_);
    bodyLayout->addStretch(1);
    scroll_->setWidget(body_);
    layout->addWidget(scroll_, 1);

    // The buttons.
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    // This layout is created without a parent and gets its owner when it is added to the main
    // layout below.
    buttons_->setSpacing(spacing::kSmall);
    cancel_ = makeOneLineButton(this, "text", "security_reauth_cancel_button");
    resend_ = makeOneLineButton(this, "text", "security_reauth_resend_button");
    submit_ = makeOneLineButton(this, "filled", "security_reauth_submit_button");
    submit_->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    // The busy indicator lies inside the button, at its leading edge, where the icon normally is.
    // The button paints its text itself, so this layout holds nothing but the indicator.
    auto* submitLayout = new QHBoxLayout(submit_);
    submitLayout->setContentsMargins(spacing::kLarge, 0, spacing::kLarge, 0);
    progress_ = new BusyIndicator(kButtonIconSize, submit_, appColorScheme().onSurface);
    progress_->setObjectName("security_reauth_submit_progress");
    progress_->setAttribute(Qt::WA_TransparentForMouseEvents);
    submitLayout->addWidget(progress_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    submitLayout->addStretch(1);
    progress_->hide();
    layout->addLayout(buttons_);
    // Needs all three buttons, so it comes after they are made. The width is not final yet;
    // showEvent and resizeEvent arrange them again.
    arrangeButtons();

    // textEdited reports only the user's own edits, so setting a field's text from code does not
    // write back to the state.
    connect(codeField_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setEmailCode(text); });
    connect(loginField_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setLogin(text); });
    connect(passwordField_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setPassword(text); });
    // QPlainTextEdit offers no such signal: textChanged also fires for changes made by code, which
    // is why render blocks it while writing the phrase.
    connect(seedField_, &QPlainTextEdit::textChanged, this, [this] { state_.setPhrase(seedField_->toPlainText()); });
    // Shared by the submit button and the Return key. A disabled button stops clicks but not
    // Return in a field, so the conditions are checked here again.
    const auto submitFromField = [this] {
        if (state_.canSubmit() && state_.chooseMethod() != Method::unavailable)
            spawn(state_.submit(), "SignInConfirmationDialog.submit");
    };
    connect(codeField_, &QLineEdit::returnPressed, this, submitFromField);
    connect(passwordField_, &QLineEdit::returnPressed, this, submitFromField);
    // Return in the first of the two fields moves on to the password, and only Return there
    // submits.
    connect(loginField_, &QLineEdit::returnPressed, this, [this] { passwordField_->setFocus(); });
    connect(submit_, &QPushButton::clicked, this, submitFromField);
    connect(resend_, &QPushButton::clicked, this, [this] {
        spawn(state_.sendEmailCode(), "SignInConfirmationDialog.sendEmailCode");
    });
    // The view does not close itself: it reports the outcome through finished, and whoever opened
    // it ends the sheet.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (state_.canCancel()) emit finished(false);
    });
    connect(importChip_, &QPushButton::clicked, this, [this] {
        spawn(state_.importBackup(), "SignInConfirmationDialog.importBackup");
    });
    connect(pasteChip_, &QPushButton::clicked, this, [this] { state_.pastePhrase(); });
    // Each change leads to a complete render, which therefore must not call a setter of the state,
    // or the two would keep calling each other.
    connect(&state_, &SignInConfirmationDialogState::changed, this, [this] { render(); });
    connect(&state_, &SignInConfirmationDialogState::confirmed, this, [this] { emit finished(true); });
    // Fills in the login the state already knows. This does not reach setLogin, because textEdited
    // stays silent for it.
    loginField_->setText(state_.login());
    // Stays last, since the texts and the first render touch every widget made above.
    retranslateNow();
}

// Sets the texts that depend on the language alone and repeats the field labels as accessible
// names for screen readers. The texts that also depend on the state, such as the code sentence,
// the error and the resend and submit labels, follow in the render at the end.
void SignInConfirmationDialog::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, kTitle));
    subtitle_->setText(pick(texts, kSubtitle));
    codeLabel_->setText(pick(texts, kCodeField));
    codeField_->setAccessibleName(codeLabel_->text());
    passwordText_->setText(pick(texts, kPasswordText));
    loginLabel_->setText(pick(texts, kLoginField));
    loginField_->setAccessibleName(loginLabel_->text());
    passwordLabel_->setText(pick(texts, kPasswordField));
    passwordField_->setAccessibleName(passwordLabel_->text());
    telegramText_->setText(pick(texts, kTelegramText));
    appleNoteText_->setText(pick(texts, kAppleNote));
    googleNoteText_->setText(pick(texts, kGoogleNote));
    seedNoteText_->setText(pick(texts, kPhraseNote));
    seedLabel_->setText(pick(texts, kPhraseField));
    seedField_->setAccessibleName(seedLabel_->text());
    seedHint_->setText(pick(texts, kPhraseHint));
    importChip_->setText(pick(texts, kImportChip));
    pasteChip_->setText(pick(texts, kPasteChip));
    unavailableText_->setText(pick(texts, kNoMethod));
    cancel_->setText(pick(texts, kCancel));
    render();
}

// Brings the widgets in line with the state and can be repeated at any time. The method is asked
// for anew on each call and not stored, so a changed answer switches the form at once.
void SignInConfirmationDialog::render() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const Method method = state_.chooseMethod();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    tile_->setMethod(method);

    // The seven conditions cover the seven values of the enumeration, so exactly one part is
    // visible. Hidden widgets take no room in the layout, and the body's height follows the chosen
    // form.
    emailForm_->setVisible(method == Method::email);
    passwordForm_->setVisible(method == Method::password);
    telegramText_->setVisible(method == Method::telegram);
    appleNote_->setVisible(method == Method::apple);
    googleNote_->setVisible(method == Method::google);
    seedForm_->setVisible(method == Method::seedPhrase);
    unavailableText_->setVisible(method == Method::unavailable);

    // The two marks isolate the address from the text around it; the second one ends the
    // isolation, so the words and the full stop after it follow the sentence's own direction
    // again.
    if (method == Method::email) {
        // The address reads whole (left to right) inside a right-to-left sentence.
        const QString address = QChar(0x2066) + state_.email() + QChar(0x2069);
        emailText_->setText(state_.codeSent() ? pick(texts, kSentBefore) + address + pick(texts, kSentAfter)
                                              : pick(texts, kSendingBefore) + address + pick(texts, kSendingAfter));
    }
    // The phrase is the one input written back from the state, which may hold a phrase that was
    // not typed here. The comparison matters while typing: setPlainText moves the cursor to the
    // start and drops the undo history, so it must not run when the text is already the same.
    if (seedField_->toPlainText() != state_.phrase()) {
        // Without the blocker, setPlainText would fire textChanged, call setPhrase and could start
        // another render inside this one.
        const QSignalBlocker blocker(seedField_);
        seedField_->setPlainText(state_.phrase());
    }
    const bool phraseActions = state_.canUsePhraseActions();
    importChip_->setEnabled(phraseActions);
    pasteChip_->setEnabled(phraseActions);
    // The icons are drawn pictures and do not follow the style sheet, so they are made again with
    // the current ink and direction.
    const QColor chipInk = appColorScheme().onSecondaryContainer;
    importChip_->setIcon(glyphIcon(Glyph::file, kButtonIconSize, chipInk, rtl));
    pasteChip_->setIcon(glyphIcon(Glyph::paste, kButtonIconSize, chipInk, rtl));

    // An empty optional means no error: the banner is hidden and the old text stays in it unseen.
    const std::optional<QString> error = state_.errorText(texts);
    errorBanner_->setVisible(error.has_value());
    if (error) errorText_->setText(*error);

    // Buttons.
    cancel_->setEnabled(state_.canCancel());
    resend_->setVisible(method == Method::email);
    resend_->setEnabled(!state_.sendingCode());
    resend_->setText(pick(texts, state_.sendingCode() ? kResendBusy : kResend));
    // With no method available, both resend and submit are hidden, and Cancel is the only way on.
    submit_->setVisible(method != Method::unavailable);
    submit_->setEnabled(state_.canSubmit());
    const bool checking = state_.submitting();
    progress_->setVisible(checking);
    QString submitLabel;
    Glyph submitGlyph = Glyph::forward;
    // The default covers e-mail, password and phrase, which keep the arrow and the general label.
    // It also runs for unavailable, where the button is hidden and the label does not matter.
    switch (method) {
        case Method::telegram:
            submitLabel = pick(texts, kSubmitTelegram);
            submitGlyph = Glyph::telegram;
            break;
        case Method::apple:
            submitLabel = pick(texts, kSubmitApple);
            submitGlyph = Glyph::apple;
            break;
        case Method::google:
            submitLabel = pick(texts, kSubmitGoogle);
            submitGlyph = Glyph::google;
            break;
        default: submitLabel = pick(texts, kSubmitOther); break;
    }
    // While the check runs, the icon is taken away to free the leading edge for the busy
    // indicator, and the label says what is going on.
    if (checking) {
        submit_->setIcon(QIcon());
        submit_->setText(pick(texts, kSubmitBusy));
    } else {
        submit_->setIcon(glyphIcon(submitGlyph, kButtonIconSize, appColorScheme().onPrimary, rtl));
        submit_->setText(submitLabel);
    }
    // The visible form, the error or a wrapped text may have changed the height, so the body is
    // measured again at the end, once all texts are set.
    fitToWindow();
}

// One row at the end (Cancel, Send again, submit) when there is room; else one under the other
// (Send again, submit, Cancel), each as wide as the dialog.
void SignInConfirmationDialog::arrangeButtons() {
    // Before there is a width, the greatest width is assumed.
    const int available = width() > 0 ? width() : kMaxWidth;
    const bool oneRow = available >= kOneRowMinWidth;
    // Keeps resizing cheap by rebuilding only when the arrangement changes. The count check lets
    // the first call through, whatever value oneRow_ starts with.
    if (oneRow == oneRow_ && buttons_->count() > 0) return;
    // The old items are taken out before the buttons are added in the new order. Deleting a layout
    // item frees only the item: the buttons are children of the dialog and live on.
    oneRow_ = oneRow;
    while (QLayoutItem* item = buttons_->takeAt(0)) delete item;
    if (oneRow_) {
        buttons_->setDirection(QBoxLayout::LeftToRight);
        // The stretch takes the spare width and pushes the buttons to the end of the row, which is
        // the left side in a right-to-left layout.
        buttons_->addStretch(1);
        for (QPushButton* b : {cancel_, resend_, submit_}) {
            // Maximum makes the preferred width the upper bound, while the button may still shrink
            // to its small minimum when the labels are long.
            b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            buttons_->addWidget(b);
        }
    } else {
        buttons_->setDirection(QBoxLayout::TopToBottom);
        for (QPushButton* b : {resend_, submit_, cancel_}) {
            // Expanding lets each button fill the whole width of the column.
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            buttons_->addWidget(b);
        }
    }
}

void SignInConfirmationDialog::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    // The window is certain only once the view is shown inside it. It is watched because its
    // height limits the dialog, and a change of it need not resize the dialog itself. When the
    // dialog is its own window, resizeEvent is enough.
    if (QWidget* top = window(); top && top != this) {
        top->removeEventFilter(this);
        top->installEventFilter(this);
    }
    arrangeButtons();
    fitToWindow();
    // The sheet is hidden and shown again around the Telegram page, so this event can come more
    // than once. The flag limits the automatic sending of the code to the first time.
    if (started_) return;
    started_ = true;
    // The code is asked for without a click, once the dialog has been drawn, if it is still shown.
    QTimer::singleShot(0, this, alive_.guard([this] {
        // Both conditions are tested when the timer fires, not when it is set, so a method that
        // has changed in between sends no e-mail.
        if (isVisible() && state_.chooseMethod() == Method::email)
            spawn(state_.sendEmailCode(), "SignInConfirmationDialog.sendEmailCode");
    }));
}

// Serves two watched objects: the window, whose resize is only noticed and passed on, and the
// phrase field, where one key combination is consumed.
bool SignInConfirmationDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Resize) fitToWindow();
    if (watched == seedField_ && event->type() == QEvent::KeyPress) {
        // Return with Ctrl submits the phrase; a plain Return starts a new line.
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the one on the number pad; both count.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            // The key is consumed even when nothing can be submitted, so Ctrl with Return never
            // adds a line to the phrase.
            if (state_.canSubmit()) spawn(state_.submit(), "SignInConfirmationDialog.submit");
            return true;
        }
    }
    return ScreenView::eventFilter(watched, event);
}

void SignInConfirmationDialog::resizeEvent(QResizeEvent* event) {
    ScreenView::resizeEvent(event);
    // The buttons come first: fitToWindow subtracts their height, and a column is taller than a
    // row.
    arrangeButtons();
    fitToWindow();
}

// The dialog is at most 92 % of the window's height; the body gives way and scrolls.
void SignInConfirmationDialog::fitToWindow() {
    // Measures what the body wants at the current width, works out what the window leaves for it,
    // and fixes the scroll area at the smaller of the two.
    QWidget* top = window();
    // The body spans the dialog's width (a scroll bar shows only when the body cannot fit).
    const int width = std::min(this->width() > 0 ? this->width() : kMaxWidth, kMaxWidth);
    // The body never gets less than its minimum, whatever its height for the width says.
    const int wanted = std::max(body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height(),
                                body_->minimumSizeHint().height());
    // Holds when the dialog is a window of its own: the body then gets all it wants.
    int limit = wanted;
    if (top && top != this) {
        // Everything but the body: the header, the buttons, the gaps and the sheet's margins around us.
        QWidget* panel = parentWidget();
        const int panelMargins = panel && panel->layout()
                                     ? panel->layout()->contentsMargins().top() + panel->layout()->contentsMargins().bottom()
                                     : 0;
        // The header is reached through the title's parent, so the title must stay a direct child
        // of the header widget.
        const int header = title_->parentWidget()->sizeHint().height();
        const int buttons = buttons_->sizeHint().height();
        // There are two gaps, one between header and body and one between body and buttons.
        const int rest = header + buttons + 2 * layout()->spacing() + panelMargins;
        // With a window height of 1000 and a share of 0.92, 920 is allowed; if the rest takes 180,
        // the body may have 740. A body that wants 900 gets 740 and scrolls, one that wants 300
        // gets 300. In a very low window the limit stops at 0 and does not turn negative.
        limit = std::max(0, static_cast<int>(top->height() * kMaxHeightShare) - rest);
        if (panel) panel->setMaximumHeight(static_cast<int>(top->height() * kMaxHeightShare));
    }
    // Exactly as tall as the content up to the limit: a taller scroll area would leave a gap.
    const int height = std::max(0, std::min(wanted, limit));
    // When everything fits, the bar is switched off completely, as one that appeared would narrow
    // the body and wrap its texts anew.
    scroll_->setVerticalScrollBarPolicy(wanted > limit ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Equal minimum and maximum pin the height. The wanted height depends on the width and not on
    // the present height, so the resize this causes leads to the same numbers and the cycle
    // settles.
    scroll_->setMinimumHeight(height);
    scroll_->setMaximumHeight(height);
}

// ---- opening ---------------------------------------------------------------------------------------

ModalSheet* openSignInConfirmationDialog(QWidget* host, SignInConfirmationDialogState& state,
                                         std::function<void(bool confirmed)> onFinished) {
    // The sheet owns the view through its panel, while the state belongs to the caller and must
    // last as long as the sheet's content.
    auto* sheet = new ModalSheet(host, SheetPlacement::Centre);
    sheet->panel()->setMaximumWidth(SignInConfirmationDialog::kMaxWidth);
    // Only Cancel or a confirmation ends it: Escape and a click outside are ignored. Built under the
    // sheet, which carries the host's language, so its texts are set at once.
    auto* view = new SignInConfirmationDialog(state, sheet->panel());
    QObject::connect(view, &SignInConfirmationDialog::finished, sheet, [sheet, onFinished](bool confirmed) {
        // The outcome is reported before the sheet is ended, so the answer is already recorded
        // when anything set off by the end runs. An empty callback is allowed.
        if (onFinished) onFinished(confirmed);
        sheet->end();
    });
    // The Telegram page opens on the window below: the dialog steps aside while it is open.
    QObject::connect(&state, &SignInConfirmationDialogState::changed, sheet, [sheet, &state] {
        // A state change may still arrive after the end, and it must not bring the sheet back.
        if (sheet->isEnded()) return;
        const bool aside = state.telegramPageOpen();
        // Equal values mean the sheet is already as it should be. Without this return, each change
        // of the state would show and raise it again.
        if (aside == sheet->isHidden()) return;
        if (aside) {
            // Hiding keeps the view and what was typed in it, so the user finds the form unchanged
            // on return.
            sheet->hide();
        } else {
            sheet->show();
            // Puts the sheet above whatever was stacked over it in the meantime.
            sheet->raise();
        }
    });
    // The content is in place and the signals are connected before the sheet opens, so the view's
    // first show already happens inside its window.
    sheet->setContent(view);
    sheet->open();
    return sheet;
}

// Opens the dialog and waits for its outcome. False stands for a cancel, for a closed window and
// for a missing host alike; only a real confirmation gives true.
QCoro::Task<bool> showSignInConfirmationDialog(QWidget* host, SignInConfirmationDependencies dependencies) {
    if (!host) co_return false;
    // Nothing owns the state until it is made a child of the sheet below. This must happen before
    // the coroutine waits, since from then on the sheet decides how long things live.
    auto* state = new SignInConfirmationDialogState(std::move(dependencies));
    PendingResult<bool> result;
    ModalSheet* sheet =
        openSignInConfirmationDialog(host, *state, [result](bool confirmed) { result.complete(confirmed); });
    // The state lives as long as the sheet; the sheet going away (the window closing) ends the wait.
    state->setParent(sheet);
    // The callback and this handler hold copies of result and rely on the copies sharing one
    // outcome. Without the handler, a sheet destroyed without an answer would leave the coroutine
    // waiting forever.
    QObject::connect(sheet, &QObject::destroyed, [result] { result.abandon(); });
    // An abandoned wait yields an empty optional, which becomes false. After this point neither
    // the state nor the sheet may be used, as both can be gone.
    const std::optional<bool> confirmed = co_await result;
    co_return confirmed.value_or(false);
}

}  // namespace zelvo
