/*
 * Builds the sign-in page and keeps its widgets in step with a SignInPageState, which holds the
 * chosen flow and method, the field texts and the busy flag. Input travels from the widgets into
 * the state; the state's `changed` signal leads back to render(), which writes texts, selection
 * and enabled flags into the widgets. The frame of the page stands for its whole life, while the
 * method tabs are rebuilt with the version policy and the form is replaced when formShape() gives
 * another string. render() finds the form's widgets by object name, so the names in the build
 * functions and in render() must agree. The word grid, the wrapping row and the info note know
 * nothing of the state and are fed from outside.
 */
#include "app/account/sign_in/sign_in_page.h"

#include <cmath>

#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/recovery/recovery_phrase.h"
#include "app/account/sign_in/sign_in_page_state.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/painters/bird_painter.h"
#include "app/shell/ui/painters/painter_animations.h"
#include "app/shell/ui/painters/painter_view.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

using Field = SignInPageState::Field;

constexpr int kColumnWidth = 440;
constexpr int kColumnPadding = 18;
constexpr int kCardPadding = 18;
constexpr int kPanelPadding = 14;
// The tile around the mascot is 20 larger, 88 in all, and its margins of 10 on each side leave
// exactly these 68 for the picture.
constexpr int kMascotSize = 68;
constexpr int kProviderSpacing = 10;
// Must not fall below kProviderSpacing: setProviderButtons adds only the difference, 14 - 10 = 4,
// on top of the layout's own spacing between the last button and the divider.
constexpr int kProviderGap = 14;
constexpr int kRadius = 14;

// Looks up the texts for a view and falls back to English when the lookup throws StateError. The
// constructor already renders, possibly before the page stands under a frame that carries a
// language, so without the fallback building the page could fail; showEvent translates again
// later.
const AppLocalizations& textsOf(const QWidget* view) {
    try {
        return AppLocalizations::of(view);
    } catch (const StateError&) {
        return lookupAppLocalizations(AppLanguage::en);
    }
}

// Gives the #AARRGGBB form that Qt style sheets read, so the transparency set by withAlpha
// survives: an alpha of 215 becomes the leading "d7". The plain name() would drop it and make the
// card and boxes opaque.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// Takes the colour by value, so the scheme's own entry stays as it is. The alpha runs from 0
// (transparent) to 255 (opaque).
QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// The colours of the page's own pictures, generated like the app's scheme (hue, chroma, tone).
struct BackdropColours {
    // Wine and red share the hue of the app's seed colour and differ in chroma and tone, so
    // another seed moves both together. Slate, amber and sky have fixed hues and stay where they
    // are.
    QColor wine = TonalPalette(toLch(kAppSeedColour).hue, 40).tone(14);
    QColor red = TonalPalette(toLch(kAppSeedColour).hue, 60).tone(28);
    QColor slate = TonalPalette(250, 10).tone(12);
    QColor amber = TonalPalette(75, 60).tone(70);
    QColor sky = TonalPalette(235, 35).tone(70);
};

// The style of the page's boxes, buttons and fields, from the app's scheme.
QString pageStyleSheet() {
    // Reads the scheme when called and bakes the colours into the text. The constructor sets the
    // result on the page, from where it also reaches forms and buttons created later.
    const ColorScheme& s = appColorScheme();
    const QString card = css(withAlpha(s.surfaceContainerLow, 215));
    const QString border = css(withAlpha(s.outlineVariant, 200));
    // The placeholders are filled by number, in two calls: the first nine values go to %1 to %9,
    // the next six to %10 to %15, so css(s.onPrimary) lands in %10 and css(s.onSurfaceVariant) in
    // %15. Each call serves the lowest numbers still open, so leaving out a number or inserting a
    // value in the middle shifts the colours after it.
    return QString(R"(
        QWidget { color: %4; }
        QLabel[secondary="true"] { color: %15; }
        QMenu { background: %3; color: %4; border: 1px solid %2; border-radius: 10px; padding: 4px; }
        QMenu::item { padding: 6px 14px; border-radius: 6px; }
        QMenu::item:selected { background: %8; color: %9; }
        #signInCard { background: %1; border: 1px solid %2; border-radius: 20px; }
        QLineEdit { background: %3; color: %4; border: 1px solid %2; border-radius: 10px; padding: 8px 10px;
                    lineedit-password-character: 8226; }
        QLineEdit:focus { border: 1px solid %5; }
        QLineEdit[readOnly="true"] { background: %6; }
        QPushButton[role="tab"] { background: %7; color: %4; border: 1px solid %2; border-radius: 12px;
                                  padding: 10px 6px; font-weight: bold; }
        QPushButton[role="tab"][compact="true"] { padding: 6px 4px; }
        QPushButton[role="tab"][selected="true"] { background: %8; border: 1px solid %5; color: %9; }
        QPushButton[role="filled"] { background: %5; color: %10; border: none; border-radius: 12px; padding: 12px;
                                     font-weight: bold; }
        QPushButton[role="filled"]:disabled { background: %11; color: %12; }
        QPushButton[role="tonal"] { background: %13; color: %14; border: none; border-radius: 10px; padding: 9px; }
        QPushButton[role="tonal"]:disabled { background: %11; color: %12; }
        QPushButton[role="text"] { background: transparent; color: %5; border: none; padding: 6px 8px; }
        QPushButton[role="text"]:disabled { color: %12; }
        *[box="true"] { background: %6; border: 1px solid %2; border-radius: 14px; }
        #featureChip { background: %7; border: 1px solid %2; border-radius: 11px; padding: 4px 10px; color: %4; }
        #auth_language_selector::menu-indicator { image: none; width: 0; }
        #auth_language_selector { background: %7; border: 1px solid %2; border-radius: 14px; padding: 4px 10px; color: %4; }
        #methodIcon { background: %13; color: %14; border-radius: 10px; }
        #mascotTile { background: %7; border: 1px solid %2; border-radius: 22px; }
        QCheckBox { color: %4; }
    )")
        .arg(card, border, css(s.surfaceContainerHighest), css(s.onSurface), css(s.primary),
             css(withAlpha(s.surfaceContainer, 200)), css(withAlpha(s.surfaceContainerHigh, 220)),
             css(s.primaryContainer), css(s.onPrimaryContainer))
        .arg(css(s.onPrimary), css(withAlpha(s.onSurface, 30)), css(withAlpha(s.onSurface, 97)),
             css(s.secondaryContainer), css(s.onSecondaryContainer), css(s.onSurfaceVariant)) +
           thinScrollBarStyleSheet(withAlpha(s.outlineVariant, 200));
}

// Plain text is set explicitly because QLabel otherwise guesses the format and would read markup
// in a text, such as the saved file path, as rich text. Without wrapping the label asks for the
// full width of its line.
QLabel* plainLabel(QWidget* parent, bool wrap = true) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// The role is what the style sheet selects on (tab, filled, tonal, text), and it is set before the
// button is first styled, so no restyling is needed. The name is copied into the widget, so a
// temporary string will do, as rebuildMethodTabs passes one; null leaves the button unnamed.
QPushButton* button(QWidget* parent, const char* role, const char* name = nullptr) {
    auto* b = new QPushButton(parent);
    b->setProperty("role", role);
    if (name) b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Skips the costly restyling when nothing changes, since render() calls this for each tab on every
// pass. The isValid() test matters for the first `false`: an unset property also converts to
// false, and without the test it would stay unset.
void setBoolProperty(QWidget* widget, const char* name, bool value) {
    if (widget->property(name).toBool() == value && widget->property(name).isValid()) return;
    widget->setProperty(name, value);
    // The style sheet reads the property: restyle.
    widget->style()->unpolish(widget);
    // Unpolish and polish belong together: Qt does not evaluate property selectors again by itself
    // when a property changes, so without the pair the tab would keep its former look.
    widget->style()->polish(widget);
}

// A globe drawn in the pill's text colour.
QIcon globeIcon(const QColor& colour) {
    // Everything is centred on (16, 16) of the 32 × 32 picture: the outer circle spans 4 to 28,
    // the narrow meridian 11 to 21, and the equator runs at y = 16. The margin of 4 keeps the
    // 2.2-wide pen inside the edges.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2.2));
    const QRectF box(4, 4, 24, 24);
    p.drawEllipse(box);
    p.drawEllipse(QRectF(11, 4, 10, 24));
    p.drawLine(QPointF(4, 16), QPointF(28, 16));
    return QIcon(pixmap);
}

namespace text {
// The four strings stand in the order English, Russian, Chinese, Arabic, and pick() chooses among
// them. They are told apart by position alone, so swapped entries compile and show up in the wrong
// language.
constexpr LocalizedText kTitle{"Zelvo VPN", "Зелво VPN", "Zelvo VPN", "Zelvo VPN"};
constexpr LocalizedText kSubtitle{"Sign in your way and connect in a minute.",
                                  "Войдите удобным способом и подключайтесь за минуту.",
                                  "选择喜欢的方式登录，一分钟内开始连接。",
                                  "سجّل الدخول بالطريقة المناسبة واتصل خلال دقيقة."};
// The chips' leading glyphs are not part of these texts: buildHeader stores them on the labels and
// retranslate() puts the two together.
constexpr LocalizedText kChip1{"Private access", "Приватный доступ", "私密访问", "وصول خاص"};
constexpr LocalizedText kChip2{"One-minute setup", "Настройка за минуту", "一分钟设置", "إعداد خلال دقيقة"};
constexpr LocalizedText kLanguage{"Language", "Язык", "语言", "اللغة"};
constexpr LocalizedText kSystem{"System", "Системная", "跟随系统", "حسب النظام"};
constexpr LocalizedText kSignIn{"Sign in", "Войти", "登录", "تسجيل الدخول"};
constexpr LocalizedText kCreate{"Create account", "Зарегистрироваться", "注册", "إنشاء حساب"};
constexpr LocalizedText kTabEmail{"Email", "Почта", "邮箱", "البريد الإلكتروني"};
constexpr LocalizedText kTabPassword{"Password", "Пароль", "密码", "كلمة المرور"};
constexpr LocalizedText kTabKey{"Key", "Ключ", "密钥", "المفتاح"};
constexpr LocalizedText kOr{"or", "или", "或", "أو"};
// Shown in place of the method tabs when the state offers no sign-in method at all.
constexpr LocalizedText kNoMethod{"This version is no longer supported. Update Zelvo VPN to continue.",
                                  "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить.",
                                  "当前版本已不再受支持。请更新 Zelvo VPN 后继续。",
                                  "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."};
// Method card: title and description by method and flow.
constexpr LocalizedText kCodeTitle{"Sign in by code", "Вход по коду", "验证码登录", "الدخول برمز"};
constexpr LocalizedText kCodeDescription{"Get a one-time code by email and sign in without a password.",
                                         "Получите одноразовый код на почту и войдите без пароля.",
                                         "通过邮箱获取一次性验证码，无需密码即可登录。",
                                         "احصل على رمز لمرة واحدة عبر البريد وادخل دون كلمة مرور."};
constexpr LocalizedText kPasswordTitle{"Username and password", "Логин и пароль", "用户名和密码",
                                       "اسم المستخدم وكلمة المرور"};
constexpr LocalizedText kPasswordDescription{"Use this if you already created a login or linked email.",
                                             "Подходит, если вы уже создали логин или привязали почту.",
                                             "适用于已创建用户名或已将邮箱绑定到账户的用户。",
                                             "استخدم هذا إذا كنت قد أنشأت اسما أو ربطت البريد بالحساب."};
constexpr LocalizedText kRegisterPasswordTitle{"Login, password and optional email", "Логин, пароль и почта",
                                               "用户名、密码和可选邮箱", "اسم المستخدم وكلمة المرور والبريد"};
constexpr LocalizedText kRegisterPasswordDescription{
    "Create a login and password. You can add email now to restore access later.",
    "Создайте логин и пароль. Почту можно добавить сразу для восстановления доступа.",
    "创建易记的用户名。邮箱可立即绑定用于恢复和通知。", "أنشئ اسما سهل التذكر. يمكن ربط البريد فورا للاسترداد والتنبيهات."};
constexpr LocalizedText kKeyTitle{"Sign in with backup key", "Вход по резервному ключу", "使用备用密钥登录",
                                  "الدخول بالمفتاح الاحتياطي"};
constexpr LocalizedText kKeyDescription{"Paste 12 words or import an encrypted file.",
                                        "Вставьте 12 слов или импортируйте защищённый файл.", "粘贴 12 个词或导入加密文件。",
                                        "الصق 12 كلمة أو استورد ملفاً مشفراً."};
constexpr LocalizedText kRegisterKeyTitle{"Backup key", "Резервный ключ", "备用密钥", "مفتاح احتياطي"};
constexpr LocalizedText kRegisterKeyDescription{
    "Save these 12 words. They help restore access if you lose the device.",
    "Сохраните 12 слов. Они помогут вернуть доступ, если вы потеряете устройство.",
    "保存这 12 个词。设备丢失时可用它们恢复访问。", "احفظ هذه الكلمات الـ 12. تساعدك على استعادة الوصول إذا فقدت الجهاز."};
// Forms.
constexpr LocalizedText kEmailField{"Email", "Почта", "邮箱", "البريد الإلكتروني"};
constexpr LocalizedText kCodeField{"Email code", "Код из почты", "邮件验证码", "رمز البريد الإلكتروني"};
constexpr LocalizedText kLoginField{"Username or email", "Логин или почта", "用户名或邮箱",
                                    "اسم المستخدم أو البريد الإلكتروني"};
constexpr LocalizedText kRegisterLoginField{"Username", "Логин", "用户名", "اسم المستخدم"};
constexpr LocalizedText kPasswordField{"Password", "Пароль", "密码", "كلمة المرور"};
constexpr LocalizedText kConfirmField{"Confirm password", "Подтвердите пароль", "确认密码", "تأكيد كلمة المرور"};
constexpr LocalizedText kRegisterEmailField{"Email (optional)", "Почта (опционально)", "邮箱（可选）",
                                            "البريد الإلكتروني (اختياري)"};
constexpr LocalizedText kRegisterEmailHelp{"Email helps restore access and receive important notices.",
                                           "Почта поможет восстановить доступ и получать важные уведомления.",
                                           "邮箱可用于恢复访问并接收重要通知。",
                                           "يساعد البريد في استعادة الوصول واستلام التنبيهات المهمة."};
constexpr LocalizedText kRegisterEmailNote{
    "Email is optional, but if you enter it we will verify it with a code before creating the account.",
    "Почта необязательна, но если вы её укажете, мы подтвердим адрес кодом до создания аккаунта.",
    "邮箱是可选的；如果填写，我们会在创建账号前用验证码确认。", "البريد اختياري، لكن إذا أدخلته سنؤكده برمز قبل إنشاء الحساب."};
constexpr LocalizedText kRegisterCodeField{"Email confirmation code", "Код подтверждения почты", "邮箱确认码",
                                           "رمز تأكيد البريد الإلكتروني"};
constexpr LocalizedText kSaveHeading{"Save your backup key:", "Сохраните резервный ключ:", "保存备用密钥：",
                                     "احفظ المفتاح الاحتياطي:"};
constexpr LocalizedText kCopy{"Copy", "Скопировать", "复制", "نسخ"};
constexpr LocalizedText kNewPhrase{"New phrase", "Новая фраза", "新短语", "عبارة جديدة"};
constexpr LocalizedText kExport{"Export encrypted backup", "Экспортировать защищённый файл", "导出加密备份",
                                "تصدير نسخة مشفرة"};
// The path is appended directly behind this text, so the separator belongs to it: a trailing space
// where the language uses one, none after the full-width Chinese colon.
constexpr LocalizedText kSavedPath{"Encrypted backup saved: ", "Защищённая копия сохранена: ", "加密备份已保存：",
                                   "تم حفظ النسخة المشفرة: "};
constexpr LocalizedText kSavedCheck{"I saved the backup key", "Я сохранил резервный ключ", "我已保存备用密钥",
                                    "حفظت المفتاح الاحتياطي"};
constexpr LocalizedText kEnterHeading{"Enter the 12 backup key words:", "Введите 12 слов резервного ключа:",
                                      "输入 12 个备用密钥词：", "أدخل كلمات المفتاح الاحتياطي الـ 12:"};
constexpr LocalizedText kImport{"Import encrypted file", "Импорт защищённого файла", "导入加密文件",
                                "استيراد ملف مشفر"};
constexpr LocalizedText kPaste{"Paste phrase", "Вставить фразу", "粘贴短语", "لصق العبارة"};
constexpr LocalizedText kPasteHint{
    "Paste the full phrase into the first field — Zelvo will split the words automatically.",
    "Вставьте всю фразу в первое поле — Zelvo разложит слова автоматически.",
    "把完整短语粘贴到第一个输入框，Zelvo 会自动拆分。", "الصق العبارة كاملة في الحقل الأول، وسيقسمها Zelvo تلقائياً."};
constexpr LocalizedText kWordHint{"word", "слово", "单词", "كلمة"};
}  // namespace text

// Glyphs of the method tiles and buttons (plain characters every bundled font has).
QString methodGlyph(AuthMethod method) {
    // There is no default case, so a compiler with switch warnings on reports a method that was
    // added without a glyph. The empty string after the switch serves a value outside the enum.
    switch (method) {
    case AuthMethod::emailOtp: return QStringLiteral("@");
    case AuthMethod::loginPassword: return QStringLiteral("***");
    case AuthMethod::seedPhrase: return QStringLiteral("#");
    }
    return {};
}

}  // namespace

// ---- RecoveryWordGrid ------------------------------------------------------------------------------

RecoveryWordGrid::RecoveryWordGrid(bool readOnly, std::function<void(int index, const QString& text)> onChanged,
                                   QWidget* parent)
    : QWidget(parent) {
    // Creates the twelve fields once; later calls only change their contents. A read-only grid
    // connects no signals, which is why the registration panel can pass an empty callback.
    setObjectName(readOnly ? "recoveryWordGridReadOnly" : "recoveryWordGrid");
    for (int i = 0; i < 12; ++i) {
        auto* field = new QLineEdit(this);
        // Object names count from 1 to 12 like the printed numbers, while the callback and
        // setWords() count from 0: the field "seed_word_1" reports index 0.
        field->setObjectName(QString("seed_word_%1").arg(i + 1));
        field->setReadOnly(readOnly);
        // The prefix stands inside the field, before the word: "1. ".
        auto* number = new QLabel(QString("%1.").arg(i + 1), field);
        // place() finds the label by this name inside its field; under another name the number
        // would stay unplaced and the word would start underneath it.
        number->setObjectName("seedWordNumber");
        number->setProperty("secondary", true);
        number->setProperty("languageNeutral", true);
        // Lets a click on the number through to the field below, which then takes the focus as if
        // its own area had been clicked.
        number->setAttribute(Qt::WA_TransparentForMouseEvents);
        fields_[i] = field;
        if (!readOnly) {
            // textEdited reports the user's changes only, not those made by setText(), so words
            // written by setWords() are not sent back to the owner. The callback is copied into
            // each connection and may be empty.
            connect(field, &QLineEdit::textEdited, this, [onChanged, i](const QString& text) {
                if (onChanged) onChanged(i, text);
            });
            // Return moves on to the next word; on the last one it is done.
            connect(field, &QLineEdit::returnPressed, this, [this, i] {
                // On the twelfth field i is 11, so i + 1 = 12 fails the test and the array is not
                // read past its end.
                if (i + 1 < 12) fields_[i + 1]->setFocus();
            });
        }
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Writes only the fields that differ, because setText() moves the cursor to the end and drops the
// selection. A render in the middle of typing therefore leaves the field being edited alone, as
// long as the owner holds the same text.
void RecoveryWordGrid::setWords(const std::array<QString, 12>& words) {
    for (int i = 0; i < 12; ++i)
        if (fields_[i]->text() != words[i]) fields_[i]->setText(words[i]);
}

void RecoveryWordGrid::setHint(const QString& hint) {
    for (QLineEdit* field : fields_) field->setPlaceholderText(hint);
}

// Gives the height for a width from the shape of a cell, its width divided by `ratio`. Two columns
// with cells 160 wide make cells 50 high (160 / 3.2), so six rows take 300 plus five gaps. The
// ratios must match those in place(), and the column count must divide 12, or the last rows get no
// room.
int RecoveryWordGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const double ratio = columns == 2 ? 3.2 : 2.65;
    const double cellWidth = (width - (columns - 1) * kGap) / double(columns);
    const int rows = 12 / columns;
    // Rounded up, so that a fraction of a pixel does not cut the last row.
    return int(std::ceil(rows * (cellWidth / ratio) + (rows - 1) * kGap));
}

QSize RecoveryWordGrid::sizeHint() const { return {kNarrowWidth, heightForWidth(kNarrowWidth)}; }

void RecoveryWordGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Lays the fields out row by row: with three columns, index 4 goes to row 1, column 1. It depends
// on the width alone, so the height given by heightForWidth() is just what the rows need.
void RecoveryWordGrid::place() {
    const int columns = this->columns();
    const double ratio = columns == 2 ? 3.2 : 2.65;
    const double cellWidth = (width() - (columns - 1) * kGap) / double(columns);
    const double cellHeight = cellWidth / ratio;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < 12; ++i) {
        const int row = i / columns;
        int column = i % columns;
        // Mirrors the row for right-to-left languages so that the first word stands on the right:
        // with three columns, column 0 becomes 2 and column 1 stays.
        if (rightToLeft) column = columns - 1 - column;
        QLineEdit* field = fields_[i];
        // Positions are computed from the exact cell size and cut to whole pixels only here, so
        // rounding does not add up across columns and rows.
        field->setGeometry(QRect(int(column * (cellWidth + kGap)), int(row * (cellHeight + kGap)), int(cellWidth),
                                 int(cellHeight)));
        // The number sits at the start of its field, centred in height, and the word after it.
        if (auto* number = field->findChild<QLabel*>("seedWordNumber")) {
            const QSize size = number->sizeHint();
            const int inset = 10;
            const int x = rightToLeft ? int(cellWidth) - size.width() - inset : inset;
            number->setGeometry(x, (int(cellHeight) - size.height()) / 2, size.width(), size.height());
            // The inset of 10 is left out because the style sheet already pads a field by 10 at
            // each side. A number 14 wide covers 10 to 24, and with a margin of 16 behind the
            // padding the word starts at about 26. Changing the padding means changing the inset
            // with it.
            const int margin = size.width() + 2;
            // Text margins are physical left and right and are not mirrored by Qt, so the side has
            // to be chosen here to match the number's.
            field->setTextMargins(rightToLeft ? 0 : margin, 0, rightToLeft ? margin : 0, 0);
        }
    }
}

// ---- WrapRow ---------------------------------------------------------------------------------------

void WrapRow::add(QWidget* child) {
    // The row becomes the child's parent and so its owner; children are arranged in the order they
    // were added. updateGeometry() tells the surrounding layout to ask for the sizes again.
    child->setParent(this);
    children_.push_back(child);
    updateGeometry();
}

// One pass serves both measuring and placing, so the height reported to the layout and the real
// arrangement cannot disagree. With a width of 300 and, say, a spacing of 8, children of 120 and
// 100 share a line; a third of 90 would start at 236 and end at 326, so it opens the next line.
int WrapRow::arrange(int width, bool apply) const {
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, lineHeight = 0;
    for (QWidget* child : children_) {
        // Tests isHidden() and not isVisible(): before the row itself is on screen its children
        // are not visible either, and measuring with isVisible() would then give a height of 0.
        if (child->isHidden()) continue;
        const QSize size = child->sizeHint();
        // A child at the start of a line stays there even when it is too wide. Wrapping it as well
        // would leave an empty line above it; it is narrowed to the row's width just below.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        const int w = std::min(size.width(), width);
        // x is the distance from the start of the line, so for right-to-left it is measured from
        // the right edge. In a row 300 wide, a child of 120 at x = 0 goes to 180.
        if (apply) child->setGeometry(QRect(rightToLeft ? width - x - w : x, y, w, size.height()));
        x += w + kSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    // The last line has no spacing after it, and a row without children to show gives 0.
    return y + lineHeight;
}

int WrapRow::heightForWidth(int width) const { return arrange(width, false); }

// The preferred width holds all children on one line, including one spacing behind the last, so
// the height that goes with it is that of a single line.
QSize WrapRow::sizeHint() const {
    int width = 0;
    for (QWidget* child : children_) width += child->sizeHint().width() + kSpacing;
    return {width, heightForWidth(width)};
}

// The widest child sets the narrowest useful width; with less, arrange() would have to squeeze it.
// The height is left at 0 because it depends on the width and comes from heightForWidth().
QSize WrapRow::minimumSizeHint() const {
    int width = 0;
    for (QWidget* child : children_) width = std::max(width, child->sizeHint().width());
    return {width, 0};
}

void WrapRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

// ---- InfoNote --------------------------------------------------------------------------------------

InfoNote::InfoNote(QWidget* parent) : QWidget(parent) {
    // A subclass of QWidget does not draw a style sheet's background and border by itself; this
    // attribute makes it do so. The `box` property below then selects the rounded frame.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("box", true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kMedium, spacing::kSmall);
    layout->setSpacing(spacing::kSmall);
    auto* icon = new QLabel(QStringLiteral("\u2139"), this);
    // Borrows the #methodIcon style of the method card. The name therefore occurs several times on
    // the page, so the method card's own icon is reached through its member pointer and not by
    // name.
    icon->setObjectName("methodIcon");
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(22, 22);
    layout->addWidget(icon, 0, Qt::AlignTop);
    text_ = plainLabel(this);
    layout->addWidget(text_, 1);
}

void InfoNote::setText(const QString& text) { text_->setText(text); }

// ---- SignInPage ------------------------------------------------------------------------------------

SignInPage::SignInPage(SignInPageState* state, SignInPageViewDependencies dependencies, QWidget* parent)
    : ScreenView(parent), state_(state), dependencies_(std::move(dependencies)) {
    setObjectName("signInPage");
    // The page becomes the state's parent and deletes it along with itself, so the state has to be
    // created on the heap and must not be deleted by the caller.
    state_->setParent(this);
    state_->attach(this);
    setStyleSheet(pageStyleSheet());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("signInScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content inside it must not paint a background, or they would cover the
    // picture that paintEvent draws on the page behind them. The style rule below does the same
    // for both widgets by their place under the scroll area.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setObjectName("signInContent");
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget(content);
    columnWidget->setObjectName("signInColumn");
    // In a wider window the column stays at 440 and its layout centres it; in a narrower one it
    // shrinks with the page, since horizontal scrolling is off.
    columnWidget->setMaximumWidth(kColumnWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addWidget(columnWidget);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(kColumnPadding, spacing::kLarge, kColumnPadding, spacing::kExtraLarge);
    column->setSpacing(spacing::kLarge);
    buildHeader(column);
    buildCard(column);
    column->addStretch(1);
    // Comes after the layouts have been filled: a scroll area expects its widget to have its
    // layout by then, and it takes ownership of it here.
    scroll_->setWidget(content);

    connect(state_, &SignInPageState::changed, this, [this] { render(); });
    localeSubscription_ = dependencies_.appearance.locale().subscribe([this](const std::optional<AppLanguage>&) {
        updateLanguagePill();
    });
    if (dependencies_.versionPolicy)
        policySubscription_ = dependencies_.versionPolicy->state().subscribe([this](const ClientVersionPolicyState&) {
            // The new tabs carry no text or selection until render() has run, so the two calls
            // belong together in this order. The delayed call uses the state as its context and is
            // dropped if the state goes first.
            rebuildMethodTabs();
            render();
            // After this frame: a method the policy took away gives way to the first one left.
            QTimer::singleShot(0, state_, [state = state_] { state->ensureOfferedMethod(); });
        });
    // The tabs have to exist before render(), which labels what it finds in the row. The first
    // render() also creates the first form, since form_ is still null.
    rebuildMethodTabs();
    updateLanguagePill();
    render();
    retranslateNow();
}

void SignInPage::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    // Built before it was put under the frame: the texts of the frame's language now.
    retranslateNow();
}

// Both callbacks capture the page. They are cancelled first, while the widgets they touch still
// exist, so no late change of language or policy can reach a page that is half destroyed.
SignInPage::~SignInPage() {
    localeSubscription_.cancel();
    policySubscription_.cancel();
}

void SignInPage::buildHeader(QVBoxLayout* column) {
    // The language selector at the end of its row.
    auto* languageRow = new QHBoxLayout;
    languageRow->addStretch(1);
    languagePill_ = new QToolButton(this);
    languagePill_->setObjectName("auth_language_selector");
    languagePill_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu at once, so the button needs no handler of its own. The style sheet
    // removes the built-in menu arrow, and updateLanguagePill() puts one into the text.
    languagePill_->setPopupMode(QToolButton::InstantPopup);
    languagePill_->setCursor(Qt::PointingHandCursor);
    // A language code reads the same in every language.
    languagePill_->setProperty("languageNeutral", true);
    languagePill_->setIcon(globeIcon(appColorScheme().onSurface));
    languageRow->addWidget(languagePill_);
    column->addLayout(languageRow);

    // The welcome header: mascot tile, title, subtitle, two chips.
    auto* tile = new QWidget(this);
    tile->setObjectName("mascotTile");
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setFixedSize(kMascotSize + 20, kMascotSize + 20);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(10, 10, 10, 10);
    auto* bird = new PainterView<BirdPainter>(BirdPainter(BirdVisualState::idle, 0), tile);
    bird->setObjectName("signInMascot");
    bird->setFixedSize(kMascotSize, kMascotSize);
    // On the state's scheduler: paced to what the idle sway needs, and held still where time is.
    auto* animation = new BirdAnimation(bird, BirdVisualState::idle, state_->scheduler());
    // Each step of the animation replaces the painter with one for the current phase. The view is
    // the context of the connection, so no step reaches it after it is destroyed.
    connect(animation, &BirdAnimation::phaseChanged, bird, [bird, animation](double phase) {
        bird->setPainter(BirdPainter(animation->state(), phase));
    });
    tileLayout->addWidget(bird);
    column->addWidget(tile, 0, Qt::AlignHCenter);

    title_ = plainLabel(this, false);
    title_->setObjectName("signInTitle");
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kDisplay * 0.8);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    column->addWidget(title_);
    subtitle_ = plainLabel(this);
    subtitle_->setObjectName("signInSubtitle");
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setProperty("secondary", true);
    column->addWidget(subtitle_);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(spacing::kSmall);
    chips->addStretch(1);
    const std::array<QString, 2> glyphs{QStringLiteral("\u25C6"), QStringLiteral("\u25B8")};
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i] = plainLabel(this, false);
        chips_[i]->setObjectName("featureChip");
        // Kept beside the text so that retranslate() can put the label together afresh in each
        // language; adding the glyph to the text already shown would pile up glyphs.
        chips_[i]->setProperty("glyph", glyphs[i]);
        chips->addWidget(chips_[i]);
    }
    chips->addStretch(1);
    column->addLayout(chips);
}

void SignInPage::buildCard(QVBoxLayout* column) {
    card_ = new QWidget(this);
    card_->setObjectName("signInCard");
    card_->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(spacing::kMedium);

    // Flow tabs: two of equal width; they answer also while busy.
    auto* flows = new QHBoxLayout;
    flows->setSpacing(spacing::kSmall);
    flowLogin_ = button(card_, "tab", "auth_flow_login");
    flowRegister_ = button(card_, "tab", "auth_flow_register");
    // The same stretch and an expanding width keep both tabs equal although their texts differ in
    // length.
    for (auto* tab : {flowLogin_, flowRegister_}) {
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        flows->addWidget(tab, 1);
    }
    // A click only tells the state; the highlighted tab is set by render() from what the state
    // then holds. The buttons are not checkable, so they cannot show a choice the state did not
    // take.
    connect(flowLogin_, &QPushButton::clicked, this, [this] { state_->selectFlow(AuthFlow::login); });
    connect(flowRegister_, &QPushButton::clicked, this, [this] { state_->selectFlow(AuthFlow::registration); });
    layout->addLayout(flows);

    // Provider buttons come from outside (setProviderButtons); none at first.
    providerArea_ = new QWidget(card_);
    providerArea_->setObjectName("providerArea");
    providerLayout_ = new QVBoxLayout(providerArea_);
    providerLayout_->setContentsMargins(0, 0, 0, 0);
    providerLayout_->setSpacing(kProviderSpacing);
    // Hidden, the empty area also takes no spacing from the card's layout. setProviderButtons()
    // shows it once there is something in it.
    providerArea_->hide();
    layout->addWidget(providerArea_);

    methodRow_ = new QWidget(card_);
    methodRow_->setObjectName("methodTabs");
    methodRowLayout_ = new QHBoxLayout(methodRow_);
    methodRowLayout_->setContentsMargins(0, 0, 0, 0);
    methodRowLayout_->setSpacing(spacing::kSmall);
    layout->addWidget(methodRow_);
    noMethodNote_ = new InfoNote(card_);
    noMethodNote_->setObjectName("noMethodNotice");
    noMethodNote_->hide();
    layout->addWidget(noMethodNote_);

    // Method card: an icon tile, the title and the description.
    auto* methodCard = new QWidget(card_);
    methodCard->setObjectName("methodCard");
    methodCard->setAttribute(Qt::WA_StyledBackground);
    methodCard->setProperty("box", true);
    auto* methodLayout = new QHBoxLayout(methodCard);
    methodLayout->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    methodLayout->setSpacing(spacing::kMedium);
    methodIcon_ = plainLabel(methodCard, false);
    methodIcon_->setObjectName("methodIcon");
    methodIcon_->setAlignment(Qt::AlignCenter);
    methodIcon_->setFixedSize(36, 36);
    methodLayout->addWidget(methodIcon_, 0, Qt::AlignTop);
    auto* methodTexts = new QVBoxLayout;
    methodTexts->setSpacing(2);
    methodTitle_ = plainLabel(methodCard);
    methodTitle_->setObjectName("methodTitle");
    QFont bold = methodTitle_->font();
    bold.setBold(true);
    methodTitle_->setFont(bold);
    methodDescription_ = plainLabel(methodCard);
    methodDescription_->setObjectName("methodDescription");
    methodDescription_->setProperty("secondary", true);
    methodTexts->addWidget(methodTitle_);
    methodTexts->addWidget(methodDescription_);
    methodLayout->addLayout(methodTexts, 1);
    layout->addWidget(methodCard);

    // Stays empty until the first render(), which puts the form in and later exchanges it at this
    // same place, above the submit button.
    formHolder_ = new QVBoxLayout;
    formHolder_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(formHolder_);

    submit_ = button(card_, "filled", "auth_submit_button");
    // submit() is a coroutine, so the click handler starts it through spawn() and returns. While
    // the state is busy, render() keeps the button disabled.
    connect(submit_, &QPushButton::clicked, this, [this] { spawn(state_->submit(), "SignInPage.submit"); });
    layout->addWidget(submit_);
    column->addWidget(card_);
}

// Replaces whatever the area held and takes ownership of the new buttons. The former ones are
// deleted later, since this may be called from a click on one of them. For that reason a button
// that is already installed must not be passed in again: it would be deleted soon after.
void SignInPage::setProviderButtons(const QList<QWidget*>& buttons) {
    while (QLayoutItem* item = providerLayout_->takeAt(0)) {
        // The spacing item has no widget; only buttons and the divider do. takeAt() hands over the
        // item itself, so it is deleted separately.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (QWidget* b : buttons) {
        b->setParent(providerArea_);
        providerLayout_->addWidget(b);
    }
    if (!buttons.isEmpty()) {
        // A 14-wide gap, then the divider: a line, "or", a line.
        providerLayout_->addSpacing(kProviderGap - kProviderSpacing);
        auto* divider = new QWidget(providerArea_);
        divider->setObjectName("providerDivider");
        auto* row = new QHBoxLayout(divider);
        row->setContentsMargins(0, 0, 0, 0);
        auto line = [divider] {
            auto* frame = new QFrame(divider);
            frame->setFrameShape(QFrame::HLine);
            frame->setForegroundRole(QPalette::PlaceholderText);
            return frame;
        };
        row->addWidget(line(), 1);
        auto* label = plainLabel(divider, false);
        label->setObjectName("providerDividerText");
        // Set right here because retranslate() may have run before the divider existed; from then
        // on retranslate() finds the label by its name.
        label->setText(pick(textsOf(this), text::kOr));
        label->setProperty("secondary", true);
        row->addWidget(label);
        row->addWidget(line(), 1);
        providerLayout_->addWidget(divider);
    }
    providerArea_->setVisible(!buttons.isEmpty());
}

// The old tabs are deleted at once, not later, so this must not be called from a tab's own click.
// It runs from the constructor and from the policy's subscription, each of which calls render()
// afterwards to give the tabs their texts.
void SignInPage::rebuildMethodTabs() {
    while (QLayoutItem* item = methodRowLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<AuthMethod> offered = state_->offeredMethods();
    for (AuthMethod method : offered) {
        auto* tab = button(methodRow_, "tab", (std::string("auth_method_") + authMethodName(method)).c_str());
        tab->setProperty("compact", true);
        // render() reads the method back from this number to choose the tab's text and to tell
        // whether it is the selected one.
        tab->setProperty("method", static_cast<int>(method));
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(tab, &QPushButton::clicked, this, [this, method] { state_->selectMethod(method); });
        methodRowLayout_->addWidget(tab, 1);
    }
    // The tabs and the notice are set as opposites, so with at least one method offered the tabs
    // show, and with none the notice takes their place.
    methodRow_->setVisible(!offered.empty());
    noMethodNote_->setVisible(offered.empty());
}

// Names the form together with its optional parts; render() builds a new form when the name
// differs from the last one. Requesting a registration code turns formKey() into formKey() +
// "+code", and the rebuilt form then contains the code field. A condition that adds or removes a
// widget in a build function has to show up here too, or the form on screen stays as it was.
QString SignInPage::formShape() const {
    QString shape = state_->formKey();
    if (state_->method() == AuthMethod::loginPassword && state_->flow() == AuthFlow::registration &&
        state_->registrationCodeRequested())
        shape += "+code";
    if (state_->method() == AuthMethod::seedPhrase && state_->savedBackupPath()) shape += "+saved";
    return shape;
}

// Makes a field tied to one text of the state. Since it starts with the state's text, what the
// user typed survives when the form is rebuilt.
QLineEdit* SignInPage::lineEdit(QWidget* parent, const char* name, int field) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Filled before the signal is connected, so creating a field does not report a change to the
    // state.
    edit->setText(state_->text(static_cast<Field>(field)));
    // textChanged also fires for setText(), so texts written by render() pass through here too;
    // they equal what the state holds already.
    connect(edit, &QLineEdit::textChanged, this, [this, edit, field](const QString& text) {
        state_->setText(static_cast<Field>(field), text);
        // The field shows what the state keeps (a code without the spaces a paste brought).
        const QString kept = state_->text(static_cast<Field>(field));
        // Writing the kept text fires the signal once more, now with nothing left to correct. If
        // "12 34" is kept as "1234", the second round compares "1234" with "1234" and stops. This
        // needs a state that leaves its own kept text unchanged; otherwise the calls would go on
        // without end.
        if (kept != text) edit->setText(kept);
    });
    return edit;
}

QWidget* SignInPage::buildForm() {
    // The form comes back without a parent; render() gives it one by adding it to the card's
    // layout. The e-mail form is the same in both flows, the other two methods have one for each.
    // The empty widget at the end keeps form_ from being null, as render() uses it without a
    // check.
    switch (state_->method()) {
    case AuthMethod::emailOtp: return buildEmailForm();
    case AuthMethod::loginPassword:
        return state_->flow() == AuthFlow::login ? buildLoginForm() : buildRegisterLoginForm();
    case AuthMethod::seedPhrase:
        return state_->flow() == AuthFlow::login ? buildSignInPhrasePanel() : buildRegisterPhrasePanel();
    }
    return new QWidget;
}

QWidget* SignInPage::buildEmailForm() {
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kSmall);
    auto* email = lineEdit(form, "auth_email_field", int(Field::email));
    // A hint for input methods such as on-screen keyboards. It does not check what is typed.
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(email);
    auto* code = button(form, "tonal", "auth_email_code_button");
    // `false` asks for the sign-in code; the registration form passes `true` to have its own
    // e-mail address confirmed.
    connect(code, &QPushButton::clicked, this, [this] { spawn(state_->requestEmailCode(false), "SignInPage.code"); });
    layout->addWidget(code);
    layout->addWidget(lineEdit(form, "auth_email_code_field", int(Field::emailCode)));
    return form;
}

QWidget* SignInPage::buildLoginForm() {
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kSmall);
    // The registration form uses the same object names for its login and password fields. Only one
    // form is in place at a time, so render() finds the right one through form_.
    layout->addWidget(lineEdit(form, "auth_login_field", int(Field::login)));
    auto* password = lineEdit(form, "auth_password_field", int(Field::password));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    return form;
}

QWidget* SignInPage::buildRegisterLoginForm() {
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kSmall);
    layout->addWidget(lineEdit(form, "auth_login_field", int(Field::login)));
    for (auto [name, field] : {std::pair{"auth_password_field", Field::password},
                               std::pair{"auth_password_confirmation_field", Field::passwordConfirmation}}) {
        auto* edit = lineEdit(form, name, int(field));
        edit->setEchoMode(QLineEdit::Password);
        layout->addWidget(edit);
    }
    auto* email = lineEdit(form, "auth_register_email_field", int(Field::registrationEmail));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(email);
    auto* help = plainLabel(form);
    help->setObjectName("registerEmailHelp");
    help->setProperty("secondary", true);
    layout->addWidget(help);
    auto* note = new InfoNote(form);
    note->setObjectName("registerEmailNote");
    layout->addWidget(note);
    auto* code = button(form, "tonal", "auth_register_email_code_button");
    connect(code, &QPushButton::clicked, this, [this] { spawn(state_->requestEmailCode(true), "SignInPage.code"); });
    layout->addWidget(code);
    // Must match the "+code" part of formShape(), which is what makes render() build this form
    // again once a code has been requested.
    if (state_->registrationCodeRequested())
        layout->addWidget(lineEdit(form, "auth_register_code_field", int(Field::registrationCode)));
    return form;
}

QWidget* SignInPage::buildRegisterPhrasePanel() {
    auto* panel = new QWidget;
    panel->setObjectName("phrasePanel");
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setProperty("box", true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(spacing::kSmall);
    auto* heading = plainLabel(panel);
    heading->setObjectName("phraseHeading");
    layout->addWidget(heading);
    // Read-only and without a callback: the words come from the state through render(), and the
    // user changes them only by asking for a new phrase.
    auto* grid = new RecoveryWordGrid(true, {}, panel);
    layout->addWidget(grid);
    auto* numbered = plainLabel(panel, false);
    // The phrase as one selectable text, because the grid shows each word in a field of its own
    // and offers no way to select them all at once.
    numbered->setObjectName("phraseNumbered");
    numbered->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The words of the list are the same in every language.
    numbered->setProperty("languageNeutral", true);
    layout->addWidget(numbered);
    auto* buttons = new WrapRow(panel);
    auto* copy = button(panel, "text", "seed_clipboard_copy_button");
    auto* fresh = button(panel, "text", "seed_new_phrase_button");
    auto* save = button(panel, "text", "seed_backup_save_button");
    connect(copy, &QPushButton::clicked, this, [this] { state_->copyRecoveryPhrase(); });
    connect(fresh, &QPushButton::clicked, this, [this] { state_->regenerateRecoveryPhrase(); });
    connect(save, &QPushButton::clicked, this, [this] { spawn(state_->exportRecoveryBackup(), "SignInPage.export"); });
    // The row owns the buttons from here on and breaks them over several lines when the translated
    // labels do not fit side by side.
    for (auto* b : {copy, fresh, save}) buttons->add(b);
    layout->addWidget(buttons);
    // Goes with the "+saved" part of formShape(): the first saved copy changes the shape, and the
    // rebuilt panel then has the line for the path.
    if (state_->savedBackupPath()) {
        auto* saved = plainLabel(panel);
        saved->setObjectName("savedBackupPath");
        saved->setProperty("languageNeutral", true);
        QFont small = saved->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        saved->setFont(small);
        layout->addWidget(saved);
    }
    auto* check = new QCheckBox(panel);
    check->setObjectName("seed_saved_checkbox");
    // clicked, not toggled: render() sets the box with setChecked(), which emits toggled but not
    // clicked, so the state hears from the user alone.
    connect(check, &QCheckBox::clicked, this, [this](bool on) { state_->setSavedPhraseConfirmed(on); });
    layout->addWidget(check);
    return panel;
}

QWidget* SignInPage::buildSignInPhrasePanel() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kSmall);
    auto* heading = plainLabel(panel);
    heading->setObjectName("phraseHeading");
    layout->addWidget(heading);
    // Each edit is passed on with its field's index and the field's whole text, so a phrase pasted
    // into one field reaches the state in one piece. The split words come back through render()
    // and setWords().
    auto* grid = new RecoveryWordGrid(
        false, [this](int index, const QString& text) { state_->pasteRecoveryWords(std::size_t(index), text); }, panel);
    layout->addWidget(grid);
    auto* buttons = new WrapRow(panel);
    auto* import = button(panel, "text", "seed_backup_import_button");
    auto* paste = button(panel, "text", "seed_clipboard_paste_button");
    connect(import, &QPushButton::clicked, this, [this] { spawn(state_->importRecoveryBackup(), "SignInPage.import"); });
    connect(paste, &QPushButton::clicked, this, [this] { state_->pasteRecoveryPhrase(); });
    buttons->add(import);
    buttons->add(paste);
    layout->addWidget(buttons);
    auto* hint = plainLabel(panel);
    hint->setObjectName("pasteHint");
    hint->setProperty("secondary", true);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    layout->addWidget(hint);
    return panel;
}

// Brings the whole page in line with the state and can be repeated at will: it writes the same
// values again or skips those already shown. Widgets that belong to another form are not found by
// name and are passed over, so one run covers every flow and method.
void SignInPage::render() {
    const AppLocalizations& t = textsOf(this);
    const bool busy = state_->busy();
    const bool login = state_->flow() == AuthFlow::login;

    // A new form when the flow, the method or the parts inside it changed.
    if (const QString shape = formShape(); !form_ || shape != formShape_) {
        if (form_) {
            // Out of the page at once (a click inside it may still be under way): deleted later.
            formHolder_->removeWidget(form_);
            // Hidden before it loses its parent, because a widget without a parent is a window of
            // its own. Being out of form_ and out of the page, it can no longer be found by the
            // name lookups below.
            form_->hide();
            form_->setParent(nullptr);
            form_->deleteLater();
        }
        form_ = buildForm();
        form_->setObjectName(state_->formKey());
        formHolder_->addWidget(form_);
        // Stored together with the form it describes; the comparison on the next pass keeps the
        // form, and with it the focus and the cursor, while the shape stays the same.
        formShape_ = shape;
    }

    flowLogin_->setText(pick(t, text::kSignIn));
    flowRegister_->setText(pick(t, text::kCreate));
    setBoolProperty(flowLogin_, "selected", login);
    setBoolProperty(flowRegister_, "selected", !login);
    for (int i = 0; i < methodRowLayout_->count(); ++i) {
        auto* tab = qobject_cast<QPushButton*>(methodRowLayout_->itemAt(i)->widget());
        // Passes over layout items that are not buttons, including ones without a widget.
        if (!tab) continue;
        const auto method = static_cast<AuthMethod>(tab->property("method").toInt());
        tab->setText(pick(t, method == AuthMethod::emailOtp        ? text::kTabEmail
                             : method == AuthMethod::loginPassword ? text::kTabPassword
                                                                   : text::kTabKey));
        setBoolProperty(tab, "selected", method == state_->method());
    }
    noMethodNote_->setText(pick(t, text::kNoMethod));

    switch (state_->method()) {
    case AuthMethod::emailOtp:
        methodTitle_->setText(pick(t, text::kCodeTitle));
        methodDescription_->setText(pick(t, text::kCodeDescription));
        break;
    case AuthMethod::loginPassword:
        methodTitle_->setText(pick(t, login ? text::kPasswordTitle : text::kRegisterPasswordTitle));
        methodDescription_->setText(pick(t, login ? text::kPasswordDescription : text::kRegisterPasswordDescription));
        break;
    case AuthMethod::seedPhrase:
        methodTitle_->setText(pick(t, login ? text::kKeyTitle : text::kRegisterKeyTitle));
        methodDescription_->setText(pick(t, login ? text::kKeyDescription : text::kRegisterKeyDescription));
        break;
    }
    methodIcon_->setText(methodGlyph(state_->method()));

    // The form's fields follow the state (a field that already shows its text keeps its cursor).
    const auto sync = [this](const char* name, Field field) {
        // A missing field is skipped, so the calls below can list the fields of all forms. Equal
        // texts are not written again because setText() would throw the cursor to the end while
        // the user types in the middle.
        if (auto* edit = form_->findChild<QLineEdit*>(name); edit && edit->text() != state_->text(field))
            edit->setText(state_->text(field));
    };
    sync("auth_email_field", Field::email);
    sync("auth_email_code_field", Field::emailCode);
    sync("auth_login_field", Field::login);
    sync("auth_password_field", Field::password);
    sync("auth_password_confirmation_field", Field::passwordConfirmation);
    sync("auth_register_email_field", Field::registrationEmail);
    sync("auth_register_code_field", Field::registrationCode);
    const auto placeholder = [this](const char* name, const QString& text) {
        if (auto* edit = form_->findChild<QLineEdit*>(name)) edit->setPlaceholderText(text);
    };
    placeholder("auth_email_field", pick(t, text::kEmailField));
    placeholder("auth_email_code_field", pick(t, text::kCodeField));
    // Both flows use a field of this name, but only signing in accepts an e-mail address here;
    // registration has a separate field for it.
    placeholder("auth_login_field", pick(t, login ? text::kLoginField : text::kRegisterLoginField));
    placeholder("auth_password_field", pick(t, text::kPasswordField));
    placeholder("auth_password_confirmation_field", pick(t, text::kConfirmField));
    placeholder("auth_register_email_field", pick(t, text::kRegisterEmailField));
    placeholder("auth_register_code_field", pick(t, text::kRegisterCodeField));

    // A remainder below one second counts as over. The value is read at each render(), so the
    // buttons come back with the first render after the wait.
    const bool coolingDown = state_->remainingCooldownSeconds() >= 1;
    if (auto* code = form_->findChild<QPushButton*>("auth_email_code_button")) {
        code->setText(state_->codeButtonLabel());
        code->setEnabled(!busy && !coolingDown);
    }
    if (auto* code = form_->findChild<QPushButton*>("auth_register_email_code_button")) {
        code->setText(QStringLiteral("@  ") + state_->codeButtonLabel());
        // Spaces alone do not count as an address: "  " is trimmed to nothing and the button stays
        // disabled. The address is optional here, so an empty field is a normal state and not an
        // error.
        const bool named = !state_->text(Field::registrationEmail).trimmed().isEmpty();
        code->setEnabled(!busy && named && !coolingDown);
    }
    if (auto* help = form_->findChild<QLabel*>("registerEmailHelp")) help->setText(pick(t, text::kRegisterEmailHelp));
    if (auto* note = form_->findChild<InfoNote*>("registerEmailNote")) note->setText(pick(t, text::kRegisterEmailNote));

    // Looked up by type, since the grid's name depends on whether it is read-only. A form holds at
    // most one, and both kinds take their words from the state.
    if (auto* grid = form_->findChild<RecoveryWordGrid*>()) {
        grid->setWords(state_->words());
        grid->setHint(pick(t, text::kWordHint));
    }
    if (auto* heading = form_->findChild<QLabel*>("phraseHeading"))
        heading->setText(pick(t, login ? text::kEnterHeading : text::kSaveHeading));
    if (auto* numbered = form_->findChild<QLabel*>("phraseNumbered"))
        numbered->setText(QString::fromStdString(formatRecoveryPhraseNumbered(state_->readRecoveryPhrase().toStdString())));
    // Labels and enables one of the phrase buttons if the current form has it. The glyph is joined
    // on here at each pass, so the translated texts stay free of it.
    const auto textButton = [&](const char* name, const LocalizedText& label, const QString& glyph, bool enabled) {
        if (auto* b = form_->findChild<QPushButton*>(name)) {
            b->setText(glyph + QStringLiteral("  ") + pick(t, label));
            b->setEnabled(enabled);
        }
    };
    textButton("seed_clipboard_copy_button", text::kCopy, QStringLiteral("\u2750"), !busy);
    textButton("seed_new_phrase_button", text::kNewPhrase, QStringLiteral("\u21BB"), !busy);
    // Export and import are actions supplied from outside. One that is not set leaves its button
    // visible but disabled, whatever the busy flag says.
    textButton("seed_backup_save_button", text::kExport, QStringLiteral("\u2193"),
               !busy && bool(state_->backupActions().exportBackup));
    textButton("seed_backup_import_button", text::kImport, QStringLiteral("\u2191"),
               !busy && bool(state_->backupActions().importBackup));
    textButton("seed_clipboard_paste_button", text::kPaste, QStringLiteral("\u25A4"), !busy);
    // The path is tested again because the label and the path are separate things and the path is
    // dereferenced below. The two characters around it open and close a left-to-right isolate, so
    // both are needed.
    if (auto* saved = form_->findChild<QLabel*>("savedBackupPath"); saved && state_->savedBackupPath())
        // The path keeps its own left-to-right order inside an Arabic line.
        saved->setText(pick(t, text::kSavedPath) + QChar(0x2066) + *state_->savedBackupPath() + QChar(0x2069));
    if (auto* check = form_->findChild<QCheckBox*>("seed_saved_checkbox")) {
        check->setText(pick(t, text::kSavedCheck));
        check->setChecked(state_->savedPhraseConfirmed());
    }
    if (auto* hint = form_->findChild<QLabel*>("pasteHint")) hint->setText(pick(t, text::kPasteHint));

    submit_->setText(pick(t, login ? text::kSignIn : text::kCreate));
    // Depends on the busy flag alone and not on what the fields contain, so submit() is also
    // reached with empty or incomplete input.
    submit_->setEnabled(!busy);
    // Provider buttons follow `busy` too: they have no action while it is set.
    for (QWidget* b : providerArea_->findChildren<QPushButton*>()) b->setEnabled(!busy);
}

// Sets the button's text and fills the menu anew. It runs at the start, on each change of the
// chosen language and on each translation, since the code, the tooltip and the system entry all
// depend on the language.
void SignInPage::updateLanguagePill() {
    const AppLocalizations& t = textsOf(this);
    const std::optional<AppLanguage> chosen = dependencies_.appearance.locale().value();
    // The chosen language, else the one the page is shown in.
    const std::string code = chosen ? languageCode(*chosen) : t.localeName();
    languagePill_->setText(QString::fromStdString(code).toUpper() + QStringLiteral("  \u25BE"));
    languagePill_->setToolTip(pick(t, text::kLanguage));

    // The menu itself is created once and kept; each call clears it and adds fresh entries.
    auto* menu = languagePill_->menu();
    if (!menu) {
        menu = new QMenu(languagePill_);
        menu->setObjectName("auth_language_menu");
        languagePill_->setMenu(menu);
    }
    menu->clear();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const std::string current = chosen ? languageCode(*chosen) : std::string();
    // Only the system entry is translated. The languages stand under their own names, so users can
    // find theirs even when the page is in one they cannot read.
    const std::vector<std::pair<std::string, QString>> entries = {
        {"", pick(t, text::kSystem)},
        {"en", QStringLiteral("English")},
        {"ru", QStringLiteral("Русский")},
        {"zh", QStringLiteral("中文")},
        {"ar", QStringLiteral("العربية")},
    };
    for (const auto& [value, label] : entries) {
        QAction* action = menu->addAction(label);
        action->setObjectName(QString::fromStdString("auth_language_" + (value.empty() ? std::string("system") : value)));
        action->setCheckable(true);
        // setChecked() does not emit triggered, so marking the current entry does not set the
        // language again. A chosen language that is missing from the list leaves every entry
        // unmarked.
        action->setChecked(value == current);
        group->addAction(action);
        AppearanceController* appearance = &dependencies_.appearance;
        // The code is copied into the handler because the list of entries is local to this call
        // and gone by the time the user picks one.
        connect(action, &QAction::triggered, this, [appearance, value = value] {
            std::optional<std::string> code;
            // The system entry has no code and passes an empty optional, which stands for no
            // chosen language, the same state that `chosen` reports above.
            if (!value.empty()) code = value;
            spawn(appearance->setLocale(std::move(code)), "SignInPage.setLocale");
        });
    }
}

// Sets the texts that stay the same in every flow, then leaves the rest to updateLanguagePill()
// and render(). Those two look the texts up through textsOf() themselves instead of using `t`.
void SignInPage::retranslate(const AppLocalizations& t) {
    title_->setText(pick(t, text::kTitle));
    subtitle_->setText(pick(t, text::kSubtitle));
    chips_[0]->setText(chips_[0]->property("glyph").toString() + QStringLiteral(" ") + pick(t, text::kChip1));
    chips_[1]->setText(chips_[1]->property("glyph").toString() + QStringLiteral(" ") + pick(t, text::kChip2));
    // The divider exists only while there are provider buttons.
    if (auto* divider = providerArea_->findChild<QLabel*>("providerDividerText")) divider->setText(pick(t, text::kOr));
    updateLanguagePill();
    render();
}

void SignInPage::paintEvent(QPaintEvent*) {
    // Only the exposed part is copied: the painter clips to it.
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), backdrop());
}

// Paints the background once and hands out the stored picture until the page's size or the
// screen's pixel ratio changes, so scrolling or typing does not paint the gradients again. At 800
// × 600 and a ratio of 1.5 the picture has 1200 × 900 pixels and still counts as 800 × 600.
const QPixmap& SignInPage::backdrop() {
    const qreal ratio = devicePixelRatioF();
    if (!backdrop_.isNull() && backdrop_.deviceIndependentSize() == QSizeF(size()) && backdrop_.devicePixelRatio() == ratio)
        return backdrop_;
    backdrop_ = QPixmap(size() * ratio);
    // Set before the painter starts, so that everything below is drawn in the page's own
    // coordinates and not in device pixels.
    backdrop_.setDevicePixelRatio(ratio);
    // The background: a diagonal gradient from dark wine red through red to dark slate, with a soft
    // amber glow near the top-left corner and a sky-blue one near the bottom-right.
    QPainter painter(&backdrop_);
    painter.setRenderHint(QPainter::Antialiasing);
    const BackdropColours colours;
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    base.setColorAt(0, colours.wine);
    base.setColorAt(0.45, colours.red);
    base.setColorAt(1, colours.slate);
    painter.fillRect(rect(), base);
    // Draws a round gradient stretched and tilted around its centre: the coordinates move to the
    // centre, turn and scale, and move back. A radius of 100 becomes an ellipse reaching 130 one
    // way and 80 the other, tilted by 18 degrees.
    const auto glow = [&](QPointF centre, double radius, QColor colour) {
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, withAlpha(colour, 70));
        // Fades to the same colour at alpha 0, not to another one, so the rim keeps its tint.
        // Beyond the radius the gradient goes on with this last stop, which is why the large fill
        // adds nothing there.
        gradient.setColorAt(1, withAlpha(colour, 0));
        painter.save();
        painter.translate(centre);
        painter.rotate(-18);
        painter.scale(1.3, 0.8);
        painter.translate(-centre);
        // Far beyond the window: the rotated fill leaves no edge in view.
        painter.fillRect(QRectF(centre.x() - 4 * radius, centre.y() - 4 * radius, 8 * radius, 8 * radius), gradient);
        // Undoes the transformation, so the next glow starts again from the page's plain
        // coordinates.
        painter.restore();
    };
    // The glows scale with the longer side. For 1000 × 600 the amber one sits at (120, 48) with
    // radius 450 and the sky-blue one at (900, 552) with radius 500, so they cover similar shares
    // of a wide and a tall window.
    const double size = std::max(width(), height());
    glow(QPointF(width() * 0.12, height() * 0.08), size * 0.45, colours.amber);
    glow(QPointF(width() * 0.9, height() * 0.92), size * 0.5, colours.sky);
    return backdrop_;
}

}  // namespace zelvo
