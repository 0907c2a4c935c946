/*
 * Draws the Telegram sign-in page, or its registration variant, and turns clicks into calls on a
 * TelegramSignInScreenState. The view builds its widgets once in the constructor and fills them
 * later: a state change leads through retranslateNow to retranslate, which sets the fixed texts
 * and then calls render for the parts that depend on the state. Sign-in progress is not kept in
 * the widgets; a redraw reads it from the state afresh. The page owns both, starts the state once
 * the signals are connected, and disposes of it on leaving. openTelegramSignIn pushes the page and
 * waits for its yes-or-no result.
 */
#include "app/account/telegram/telegram_sign_in_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/plain_label.h"
#include "app/shell/ui/scrolling_column.h"
#include "engine/async/spawn.h"
#include "engine/ui/navigator.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr int kColumnMaxWidth = 560;
constexpr int kOuterMargin = 20;
constexpr int kMainButtonHeight = 60;
constexpr int kInfoLabelWidth = 110;
constexpr int kTileSize = 44;
// Also the size of the button icons, so that swapping icon and spinner in TelegramButton does not
// shift the label.
constexpr int kSpinnerSize = 18;
constexpr int kCardRadius = 16;

// The four texts are in the order English, Russian, Chinese, Arabic; pick chooses one for the
// current language. A text put in the wrong place compiles and shows up under another language.
constexpr LocalizedText kTitleSignIn{"Telegram sign-in", "Вход через Telegram", "Telegram 登录",
                                     "تسجيل الدخول عبر Telegram"};
constexpr LocalizedText kTitleRegistration{"Telegram registration", "Регистрация через Telegram", "Telegram 注册",
                                           "التسجيل عبر Telegram"};
constexpr LocalizedText kHeadingSignIn{"Confirm sign-in in Telegram", "Подтверждаем вход через Telegram",
                                       "在 Telegram 中确认登录", "تأكيد الدخول في Telegram"};
constexpr LocalizedText kHeadingRegistration{"Create account with Telegram", "Создаём аккаунт через Telegram",
                                             "通过 Telegram 创建账号", "إنشاء حساب عبر Telegram"};
constexpr LocalizedText kInstruction{
    "Press the large blue button, send the prepared message to the bot in Telegram, then return here. Sign-in "
    "will finish automatically.",
    "Нажмите большую синюю кнопку, в Telegram отправьте боту готовое сообщение и вернитесь сюда. Вход завершится "
    "автоматически.",
    "点击蓝色大按钮，在 Telegram 中把准备好的消息发送给机器人，然后回到这里。登录会自动完成。",
    "اضغط الزر الأزرق الكبير، أرسل الرسالة الجاهزة إلى البوت في Telegram، ثم عد إلى هنا. سيكتمل الدخول تلقائيا."};
constexpr LocalizedText kBot{"Bot", "Бот", "机器人", "الروبوت"};
constexpr LocalizedText kExpires{"Expires", "Истекает", "过期时间", "ينتهي"};
constexpr LocalizedText kConfirmed{"Confirmed", "Подтверждено", "已确认", "تم التأكيد"};
constexpr LocalizedText kOpenSignIn{"Open Telegram and sign in", "Открыть Telegram и войти", "打开 Telegram 并登录",
                                    "فتح Telegram وتسجيل الدخول"};
constexpr LocalizedText kOpenRegister{"Open Telegram and register", "Открыть Telegram и зарегистрироваться",
                                      "打开 Telegram 并注册", "فتح Telegram والتسجيل"};
constexpr LocalizedText kCheckStatus{"Check status", "Проверить статус", "检查状态", "التحقق من الحالة"};
constexpr LocalizedText kNewRequest{"New request", "Новый запрос", "新请求", "طلب جديد"};
constexpr LocalizedText kChipPreparing{"Preparing sign-in", "Подготавливаем вход", "正在准备登录", "تجهيز الدخول"};
constexpr LocalizedText kChipFinishing{"Finishing authorization", "Завершаем авторизацию", "正在完成授权",
                                       "إنهاء التفويض"};
constexpr LocalizedText kChipUnknown{"Status unknown", "Статус неизвестен", "状态未知", "الحالة غير معروفة"};
constexpr LocalizedText kChipPending{"Waiting for Telegram confirmation", "Ждём подтверждение в Telegram",
                                     "等待 Telegram 确认", "انتظار تأكيد Telegram"};
constexpr LocalizedText kChipConsumed{"Already used", "Уже использовано", "已使用", "مستخدم بالفعل"};
constexpr LocalizedText kChipExpired{"Request expired", "Запрос истёк", "请求已过期", "انتهت صلاحية الطلب"};
constexpr LocalizedText kChipCancelled{"Cancelled", "Отменено", "已取消", "تم الإلغاء"};
constexpr LocalizedText kProxyTitle{"Telegram will not open? Connect the free proxy",
                                    "Telegram не открывается? Подключите бесплатный прокси", "Telegram 打不开？连接免费代理",
                                    "Telegram لا يفتح؟ وصّل البروكسي المجاني"};
constexpr LocalizedText kProxyLine{
    "It is free and only needed if Telegram cannot connect or the bot does not load.",
    "Это бесплатно и нужно только если Telegram не подключается или бот не грузится.",
    "这是免费的，仅在 Telegram 无法连接或机器人无法加载时需要。",
    "هذا مجاني ولا تحتاجه إلا إذا تعذر اتصال Telegram أو لم يحمّل البوت."};
// retranslate indexes this array by the number of rows the constructor builds, which is three, so
// the array must have at least that many entries. A step added here stays invisible until the loop
// there builds a row for it.
constexpr LocalizedText kProxySteps[] = {
    {"Tap the button below.", "Нажмите кнопку ниже.", "点击下面的按钮。", "اضغط الزر بالأسفل."},
    {"In Telegram, tap Connect.", "В Telegram нажмите «Подключить» или «Connect».", "在 Telegram 中点击 Connect。",
     "في Telegram اضغط Connect."},
    {"Return here and press the blue Telegram sign-in button.",
     "Вернитесь сюда и нажмите синюю кнопку входа через Telegram.", "回到这里，再点击蓝色 Telegram 登录按钮。",
     "عد إلى هنا واضغط زر تسجيل الدخول الأزرق عبر Telegram."},
};
constexpr LocalizedText kProxyButton{"Connect free proxy", "Подключить бесплатный прокси", "连接免费代理",
                                     "توصيل البروكسي المجاني"};
constexpr LocalizedText kHowTitle{"How it works", "Как это работает", "工作方式", "كيف يعمل"};
// Tied in the same way to the loop that builds four numbered rows; the numbers come from the
// position in that loop, not from these texts.
constexpr LocalizedText kHowSteps[] = {
    {"Press the large blue “Open Telegram” button.", "Нажмите большую синюю кнопку «Открыть Telegram».",
     "点击蓝色大按钮“打开 Telegram”。", "اضغط الزر الأزرق الكبير «فتح Telegram»."},
    {"Telegram opens the bot and inserts a one-time message.", "Telegram откроет бота и подставит одноразовое сообщение.",
     "Telegram 会打开机器人并填入一次性消息。", "سيفتح Telegram البوت ويضع رسالة لمرة واحدة."},
    {"Send that message to the bot.", "Просто отправьте это сообщение боту.", "把这条消息发送给机器人。",
     "أرسل هذه الرسالة إلى البوت."},
    {"Return to Zelvo. We will see the confirmation and sign you in.",
     "Вернитесь в Zelvo. Мы увидим подтверждение и войдём в аккаунт.", "回到 Zelvo。我们会看到确认并为你登录。",
     "عد إلى Zelvo. سنرى التأكيد ونسجل دخولك."},
};

// Works on a copy, so the widget's own font stays as it is until the result is set. The font must
// be sized in points: for one sized in pixels QFont reports -1, and the product would be no valid
// size.
QFont scaled(QFont font, double factor, bool bold) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QString colourCss(const QColor& colour) { return colour.name(QColor::HexArgb); }

// A rounded box in `background`; its texts in the surface's colours, muted ones ("muted" set) dimmer.
QString cardStyle(const char* name, const QColor& background, int radius) {
    // The frame rule names one object, so a frame nested in the card does not take its background,
    // while the label rules reach labels at any depth below. The placeholders are filled lowest
    // number first: name and background, then the radius, then the two text colours.
    const ColorScheme& scheme = appColorScheme();
    return QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; } QLabel { color: %4; }"
                          " QLabel[muted=\"true\"] { color: %5; }")
        .arg(name, colourCss(background))
        .arg(radius)
        .arg(colourCss(scheme.onSurface), colourCss(scheme.onSurfaceVariant));
}

// Qt matches the property selector in cardStyle when the label is first styled and does not look
// again when the property changes, so this belongs right after the label is made.
void mute(QLabel* label) { label->setProperty("muted", true); }

// A rounded card in the surface container colour.
QFrame* card(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    // The object name has to be the one written into the sheet; otherwise the "QFrame#name" rule
    // finds nothing and the card has no background.
    frame->setObjectName(name);
    frame->setStyleSheet(cardStyle(name, appColorScheme().surfaceContainer, kCardRadius));
    return frame;
}

// A square tile with the paper-plane mark, in Telegram's blue.
class PlaneTile : public QWidget {
public:
    // The size is fixed and square, so paintEvent can take width() for both sides. The default is
    // 44; the proxy card asks for 32.
    explicit PlaneTile(QWidget* parent, int size = kTileSize) : QWidget(parent) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTelegramBlue);
        painter.drawRoundedRect(rect(), width() / 4.0, width() / 4.0);
        const double s = width();
        QPainterPath plane;
        // The plane's corners are fractions of the side, so one outline serves both tile sizes: at
        // 44 this first point lies at x 9.68 and y 22.
        plane.moveTo(s * 0.22, s * 0.50);
        plane.lineTo(s * 0.78, s * 0.28);
        plane.lineTo(s * 0.68, s * 0.74);
        plane.lineTo(s * 0.50, s * 0.60);
        plane.lineTo(s * 0.42, s * 0.72);
        plane.lineTo(s * 0.40, s * 0.56);
        plane.closeSubpath();
        painter.setBrush(kOnTelegramBlue);
        painter.drawPath(plane);
    }
};

// A small mark drawn in a circle: a check mark or a number.
class StepMark : public QWidget {
public:
    StepMark(QWidget* parent, QString text, QColor fill, QColor ink) : QWidget(parent), text_(std::move(text)),
                                                                        fill_(fill), ink_(ink) {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(rect());
        // The circle is drawn with no pen to have no outline, but text is drawn with the pen, so
        // the ink has to be set in between.
        painter.setPen(ink_);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor fill_;
    QColor ink_;
};

// One row of a list: a mark, then a wrapping text.
QLabel* stepRow(QWidget* parent, QVBoxLayout* into, QWidget* mark, const char* name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing::kMedium);
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel* text = plainLabel(parent, name);
    row->addWidget(text, 1);
    into->addLayout(row);
    // The row's text is left for retranslate to write, so the caller has to keep this label.
    return text;
}

QFrame* messageBox(QWidget* parent, const char* name, const QColor& background, const QColor& ink,
                   LineIcon icon, QLabel** text) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // One ink colour serves the text, through the sheet, and the icon, which is painted into a
    // pixmap and so is not reached by the sheet.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; } QLabel { color: %3; }")
                           .arg(name, colourCss(background), colourCss(ink)));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    layout->setSpacing(spacing::kMedium);
    auto* iconLabel = new QLabel(box);
    iconLabel->setPixmap(lineIconPixmap(icon, ink, 20, box->devicePixelRatioF()));
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    *text = plainLabel(box, "text");
    layout->addWidget(*text, 1);
    return box;
}

}  // namespace


// A button whose icon and label are laid out by a layout of their own, so that they mirror in a
// right-to-left language; while busy a spinner takes the icon's place.
class TelegramButton : public QPushButton {
public:
    // The button's own text and icon stay unset, since the layout's children show both. That is
    // why the accessible name, the size hints and the disabled colour each have to be provided in
    // this class.
    TelegramButton(QWidget* parent, const char* name, const QIcon& icon, const QColor& ink) : QPushButton(parent) {
        setObjectName(name);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kMedium, spacing::kSmall);
        layout->setSpacing(spacing::kSmall);
        layout->addStretch(1);
        icon_ = new QLabel(this);
        icon_->setPixmap(icon.pixmap(kSpinnerSize, kSpinnerSize));
        layout->addWidget(icon_);
        // The spinner starts hidden; a hidden widget takes no room in a layout, so icon and
        // spinner share one place.
        spinner_ = new BusyIndicator(kSpinnerSize, this, ink);
        spinner_->hide();
        layout->addWidget(spinner_);
        label_ = plainLabel(this, "label", false);
        // The disabled rule takes effect because Qt disables child widgets together with the
        // button.
        label_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }"
                                             " QLabel:disabled { color: %2; }")
                                  .arg(colourCss(ink), colourCss(appColorScheme().outline)));
        layout->addWidget(label_);
        layout->addStretch(1);
    }

    void setLabel(const QString& text) {
        label_->setText(text);
        // The button itself has no text a screen reader could read, so the label is repeated as
        // its accessible name.
        setAccessibleName(text);
        updateGeometry();
    }
    QString label() const { return label_->text(); }
    void setBusy(bool busy) {
        // This changes only the picture. Blocking clicks is a separate setEnabled call, which
        // render makes beside it.
        icon_->setVisible(!busy);
        spinner_->setVisible(busy);
    }
    // QPushButton measures its own text, which is empty here, so its hint alone would be too small
    // for the label. The larger of the two is taken per dimension: 240 by 34 and 80 by 40 give 240
    // by 40.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

private:
    QLabel* icon_;
    BusyIndicator* spinner_;
    QLabel* label_;
};

// The phase of the challenge as a tinted pill.
class TelegramStatusChip : public QLabel {
public:
    explicit TelegramStatusChip(QWidget* parent) : QLabel(parent) {
        setObjectName("statusChip");
        setTextFormat(Qt::PlainText);
        setContentsMargins(spacing::kMedium, spacing::kSmall / 2, spacing::kMedium, spacing::kSmall / 2);
    }

    // The first matching branch decides, and running work comes before the stored phase: while a
    // new challenge is being created, the chip says "Preparing sign-in" even if the old one has
    // expired. With no challenge and no work the phase is unknown, and the defaults set at the top
    // remain.
    void present(const TelegramSignInScreenState& state, const AppLocalizations& texts) {
        const ColorScheme& scheme = appColorScheme();
        const auto phase = state.challenge() ? state.challenge()->phase : TelegramAuthChallengePhase::unknown;
        LocalizedText text = kChipUnknown;
        QColor background = scheme.surfaceContainerHighest;
        QColor ink = scheme.onSurfaceVariant;
        if (state.creating()) {
            text = kChipPreparing;
        } else if (state.finishing() || phase == TelegramAuthChallengePhase::confirmed) {
            text = state.finishing() ? kChipFinishing : kConfirmed;
            background = kTelegramBlue;
            ink = kOnTelegramBlue;
        } else if (phase == TelegramAuthChallengePhase::pending) {
            text = kChipPending;
            background = scheme.secondaryContainer;
            ink = scheme.onSecondaryContainer;
        } else if (phase == TelegramAuthChallengePhase::consumed) {
            text = kChipConsumed;
            background = scheme.tertiaryContainer;
            ink = scheme.onTertiaryContainer;
        } else if (phase == TelegramAuthChallengePhase::expired || phase == TelegramAuthChallengePhase::canceled) {
            text = phase == TelegramAuthChallengePhase::expired ? kChipExpired : kChipCancelled;
            background = scheme.errorContainer;
            ink = scheme.onErrorContainer;
        }
        setText(pick(texts, text));
        setStyleSheet(QStringLiteral("QLabel#statusChip { background: %1; color: %2; border-radius: 12px; }")
                          .arg(colourCss(background), colourCss(ink)));
    }
};

// Builds the widget tree once and leaves the texts empty; retranslate supplies them. The state is
// held by reference, so it has to stay alive as long as the click handlers or render can run.
TelegramSignInView::TelegramSignInView(TelegramSignInScreenState& state, QWidget* parent)
    : ScreenView(parent), state_(state) {
    setObjectName("telegramSignIn");
    const ColorScheme& scheme = appColorScheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kOuterMargin, spacing::kMedium, kOuterMargin, spacing::kMedium);
    close_ = new QPushButton(this);
    close_->setObjectName("close");
    close_->setIcon(lineIcon(LineIcon::close, scheme.onSurface, 22));
    close_->setIconSize(QSize(22, 22));
    close_->setFlat(true);
    bar->addWidget(close_);
    title_ = plainLabel(this, "title", false);
    title_->setFont(scaled(title_->font(), typescale::kTitle, true));
    bar->addWidget(title_, 1);
    outer->addLayout(bar);

    // The title bar stays above, outside the scrolling part; what follows goes into a column at
    // most 560 pixels wide.
    QVBoxLayout* columnLayout = addScrollingColumn(this, outer, kColumnMaxWidth, kOuterMargin, spacing::kLarge);
    QWidget* column = columnLayout->parentWidget();

    // The main card.
    QFrame* main = card(column, "mainCard");
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    mainLayout->setSpacing(spacing::kMedium);
    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kMedium);
    header->addWidget(new PlaneTile(main), 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    heading_ = plainLabel(main, "heading");
    heading_->setFont(scaled(heading_->font(), 1.15, true));
    instruction_ = plainLabel(main, "instruction");
    mute(instruction_);
    headerTexts->addWidget(heading_);
    headerTexts->addWidget(instruction_);
    header->addLayout(headerTexts, 1);
    mainLayout->addLayout(header);

    chip_ = new TelegramStatusChip(main);
    auto* chipRow = new QHBoxLayout;
    chipRow->addWidget(chip_);
    chipRow->addStretch(1);
    mainLayout->addLayout(chipRow);

    // Makes one label-and-value row and hands back its two labels through the pointers. The fixed
    // label width of 110 lines the values up across the rows. The row widget is returned because
    // hiding it removes label and value together, which render does with the confirmed row.
    auto infoRow = [&](const char* name, QLabel** label, QLabel** value) {
        auto* row = new QWidget(main);
        row->setObjectName(name);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        *label = plainLabel(row, "label", false);
        (*label)->setFixedWidth(kInfoLabelWidth);
        mute(*label);
        *value = plainLabel(row, "value");
        (*value)->setFont(scaled((*value)->font(), 1.0, true));
        layout->addWidget(*label);
        layout->addWidget(*value, 1);
        mainLayout->addWidget(row);
        return row;
    };
    infoRow("botRow", &botLabel_, &botValue_);
    infoRow("expiresRow", &expiresLabel_, &expiresValue_);
    confirmedRow_ = infoRow("confirmedRow", &confirmedLabel_, &confirmedValue_);

    openTelegram_ = new TelegramButton(main, "telegram_sign_in_button",
                                       lineIcon(LineIcon::send, kOnTelegramBlue, kSpinnerSize), kOnTelegramBlue);
    openTelegram_->setMinimumHeight(kMainButtonHeight);
    openTelegram_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 14px; border: none; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(colourCss(kTelegramBlue), colourCss(scheme.surfaceContainerHighest)));
    // TelegramButton makes its label under this name; findChild gives null for a name it does not
    // find, so both places must change together.
    openTelegram_->findChild<QLabel*>("label")->setFont(scaled(font(), 1.05, true));
    mainLayout->addWidget(openTelegram_);

    // The free-proxy card.
    QFrame* proxy = card(main, "freeProxyCard");
    // Replaces the sheet card() has just set: the nested card gets a surface colour of its own,
    // set off from the main card, and a smaller radius, 12 instead of 16.
    proxy->setStyleSheet(cardStyle("freeProxyCard", scheme.surfaceContainerHigh, 12));
    auto* proxyLayout = new QVBoxLayout(proxy);
    proxyLayout->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    proxyLayout->setSpacing(spacing::kSmall);
    auto* proxyHeader = new QHBoxLayout;
    proxyHeader->setSpacing(spacing::kMedium);
    proxyHeader->addWidget(new PlaneTile(proxy, 32), 0, Qt::AlignTop);
    auto* proxyTexts = new QVBoxLayout;
    proxyTitle_ = plainLabel(proxy, "proxyTitle");
    proxyTitle_->setFont(scaled(proxyTitle_->font(), 1.0, true));
    proxyLine_ = plainLabel(proxy, "proxyLine");
    mute(proxyLine_);
    proxyTexts->addWidget(proxyTitle_);
    proxyTexts->addWidget(proxyLine_);
    proxyHeader->addLayout(proxyTexts, 1);
    proxyLayout->addLayout(proxyHeader);
    for (int i = 0; i < 3; ++i)
        proxySteps_.push_back(stepRow(proxy, proxyLayout,
                                      new StepMark(proxy, QStringLiteral("✓"), scheme.secondaryContainer,
                                                   scheme.onSecondaryContainer),
                                      "proxyStep"));
    proxyButton_ = new TelegramButton(proxy, "freeProxyButton", lineIcon(LineIcon::globe, scheme.onSurface, kSpinnerSize),
                                      scheme.onSurface);
    proxyLayout->addWidget(proxyButton_);
    mainLayout->addWidget(proxy);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(spacing::kMedium);
    checkStatus_ = new TelegramButton(main, "checkStatus", lineIcon(LineIcon::refresh, scheme.onSurface, kSpinnerSize),
                                      scheme.onSurface);
    newRequest_ = new TelegramButton(main, "newRequest", lineIcon(LineIcon::plus, scheme.onSurface, kSpinnerSize),
                                     scheme.onSurface);
    const QString secondary = QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                             "QPushButton:disabled { background: %3; }")
                                  .arg(colourCss(scheme.surfaceContainerHighest), colourCss(scheme.outlineVariant),
                                       colourCss(scheme.surfaceContainerHigh));
    for (QPushButton* button : {static_cast<QPushButton*>(proxyButton_), static_cast<QPushButton*>(checkStatus_),
                                static_cast<QPushButton*>(newRequest_)})
        button->setStyleSheet(secondary);
    actions->addWidget(checkStatus_, 1);
    actions->addWidget(newRequest_, 1);
    mainLayout->addLayout(actions);
    columnLayout->addWidget(main);

    // This box and the error box are built up front and stay in the column; render shows or hides
    // them, and a hidden one takes no room.
    infoBox_ = messageBox(column, "infoBox", scheme.secondaryContainer, scheme.onSecondaryContainer,
                          LineIcon::info, &infoText_);
    columnLayout->addWidget(infoBox_);
    errorBox_ = messageBox(column, "errorBox", scheme.errorContainer, scheme.onErrorContainer,
                           LineIcon::warning, &errorText_);
    columnLayout->addWidget(errorBox_);

    // How it works.
    QFrame* how = card(column, "telegram_auth_widget");
    auto* howLayout = new QVBoxLayout(how);
    howLayout->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    howLayout->setSpacing(spacing::kMedium);
    howTitle_ = plainLabel(how, "howTitle");
    howTitle_->setFont(scaled(howTitle_->font(), 1.1, true));
    howLayout->addWidget(howTitle_);
    for (int i = 0; i < 4; ++i)
        howSteps_.push_back(stepRow(how, howLayout,
                                    new StepMark(how, QString::number(i + 1), kTelegramBlue, kOnTelegramBlue),
                                    "howStep"));
    columnLayout->addWidget(how);
    columnLayout->addStretch(1);

    connect(close_, &QPushButton::clicked, this, &TelegramSignInView::closeRequested);
    // A click handler cannot wait, so the four below hand their coroutines to spawn, each with a
    // name. Whether a click is possible is settled by the enabled flags that render sets from the
    // state.
    connect(openTelegram_, &QPushButton::clicked, this,
            [this] { spawn(state_.openTelegram(), "TelegramSignIn.openTelegram"); });
    connect(proxyButton_, &QPushButton::clicked, this,
            [this] { spawn(state_.openFreeProxy(), "TelegramSignIn.openFreeProxy"); });
    connect(checkStatus_, &QPushButton::clicked, this, [this] { spawn(state_.poll(), "TelegramSignIn.poll"); });
    connect(newRequest_, &QPushButton::clicked, this,
            [this] { spawn(state_.createChallenge(), "TelegramSignIn.createChallenge"); });
    // Redrawn only under the frame: before it, the frame's first language change draws it.
    connect(&state_, &TelegramSignInScreenState::changed, this, [this] { retranslateNow(); });
    connect(&state_, &TelegramSignInScreenState::snack, this, [this](const QString& text) {
        // The message on screen is dismissed first, so a new one takes its place instead of
        // joining it.
        if (SnackBar* shown = SnackBar::current(window())) shown->dismiss();
        SnackBar::showOn(window(), text);
    });
    // Has to come last: a redraw writes through the label and button pointers set above.
    retranslateNow();
}

// Sets the fixed texts again even when only the state has changed, because the title, the heading
// and the main button depend on registration() as well as on the language.
void TelegramSignInView::retranslate(const AppLocalizations& texts) {
    const bool registration = state_.registration();
    title_->setText(pick(texts, registration ? kTitleRegistration : kTitleSignIn));
    heading_->setText(pick(texts, registration ? kHeadingRegistration : kHeadingSignIn));
    instruction_->setText(pick(texts, kInstruction));
    botLabel_->setText(pick(texts, kBot));
    expiresLabel_->setText(pick(texts, kExpires));
    confirmedLabel_->setText(pick(texts, kConfirmed));
    openTelegram_->setLabel(pick(texts, registration ? kOpenRegister : kOpenSignIn));
    proxyTitle_->setText(pick(texts, kProxyTitle));
    proxyLine_->setText(pick(texts, kProxyLine));
    for (std::size_t i = 0; i < proxySteps_.size(); ++i) proxySteps_[i]->setText(pick(texts, kProxySteps[i]));
    proxyButton_->setLabel(pick(texts, kProxyButton));
    checkStatus_->setLabel(pick(texts, kCheckStatus));
    newRequest_->setLabel(pick(texts, kNewRequest));
    howTitle_->setText(pick(texts, kHowTitle));
    for (std::size_t i = 0; i < howSteps_.size(); ++i) howSteps_[i]->setText(pick(texts, kHowSteps[i]));
    // The state-dependent part has words of its own, such as the chip and the time left, so a
    // language change must run it too.
    render(texts);
}

void TelegramSignInView::render(const AppLocalizations& texts) {
    const auto& challenge = state_.challenge();
    chip_->present(state_, texts);
    // User names read left to right; their row still starts on the page's reading side.
    const Qt::Alignment start = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // AlignAbsolute is part of `start` because the side has been chosen by hand: in Arabic the
    // right is picked above, and without the flag Qt would mirror it back to the left.
    for (QLabel* value : {botValue_, expiresValue_, confirmedValue_}) value->setAlignment(start);
    // Falls back to the default bot both without a challenge and when the challenge names none.
    // Normalising takes away a leading "@", so the one put in front below does not double:
    // "@zelvo_bot" and "zelvo_bot" both show as "@zelvo_bot".
    const std::string bot = challenge ? telegramBotNameOrDefault(challenge->botUsername, state_.defaultBot())
                                      : state_.defaultBot();
    botValue_->setText("@" + QString::fromStdString(bot));
    // The time left is worked out against the state's clock at each redraw; between redraws the
    // shown text stands still.
    expiresValue_->setText(formatChallengeTimeLeft(challenge ? challenge->expiresAt : std::nullopt, state_.now(), texts));
    const std::string user = challenge && challenge->telegramUsername ? *challenge->telegramUsername : std::string();
    // A name of nothing but blanks counts as missing, so the row is hidden instead of showing a
    // lone "@".
    const bool showUser = !QString::fromStdString(user).trimmed().isEmpty();
    confirmedRow_->setVisible(showUser);
    if (showUser) confirmedValue_->setText("@" + QString::fromStdString(user));

    // Enabled and busy come from separate questions for the main button, which can be disabled
    // with no work going on. The proxy button is disabled just when its spinner shows.
    openTelegram_->setEnabled(state_.canOpenTelegram());
    openTelegram_->setBusy(state_.openingTelegram());
    proxyButton_->setEnabled(!state_.resolvingProxy());
    proxyButton_->setBusy(state_.resolvingProxy());
    checkStatus_->setEnabled(state_.canCheckStatus());
    newRequest_->setEnabled(state_.canRequestNew());

    // Presence decides, not content: a text that is set but empty would still show the box. When
    // none is set, the text is cleared along with hiding the box.
    infoBox_->setVisible(state_.infoText().has_value());
    infoText_->setText(state_.infoText().value_or(QString()));
    errorBox_->setVisible(state_.errorText().has_value());
    errorText_->setText(state_.errorText().value_or(QString()));
}

// ---- page ------------------------------------------------------------------------------------------

TelegramSignInScreen::TelegramSignInScreen(TelegramSignInDependencies dependencies, QWidget* parent)
    : Page(parent), state_(new TelegramSignInScreenState(std::move(dependencies))) {
    // The state is made without a parent, so the page takes ownership here and Qt deletes it with
    // the page's other children.
    state_->setParent(this);
    // The name its screen views are reported under.
    setProperty("routeName", state_->linkMode() ? "telegram_link" : "telegram_sign_in");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TelegramSignInView(*state_, this);
    layout->addWidget(view_);
    connect(view_, &TelegramSignInView::closeRequested, this, [this] { close(); });
    // This is how the state ends the page by itself; the bool becomes the result
    // openTelegramSignIn waits for.
    connect(state_, &TelegramSignInScreenState::finished, this, [this](bool result) { finish(result); });
    // Started last, so that a signal sent during start() already finds the view and the page
    // connected.
    state_->start();
}

// The state goes before the page's result is abandoned: leaving cancels a pending challenge.
TelegramSignInScreen::~TelegramSignInScreen() { state_->dispose(); }

void TelegramSignInScreen::close() {
    // Comes before leaving, and the destructor calls it once more, so dispose has to stand being
    // called twice.
    state_->dispose();
    leaveNavigator();
}

QCoro::Task<bool> openTelegramSignIn(Navigator& navigator, TelegramSignInDependencies dependencies) {
    auto* page = new TelegramSignInScreen(std::move(dependencies));
    auto waiting = navigator.pushForResult<bool>(page);
    const std::optional<bool> result = co_await std::move(waiting);
    // Leaving the page without a result gives an empty optional, which the caller sees as false,
    // the same as a sign-in that finished with false.
    co_return result.value_or(false);
}

}  // namespace zelvo
