/*
 * Builds the widgets of the settings screen and keeps them equal to a SettingsScreenState. A click
 * goes from the widget into a state method, started with spawn() where that method is a coroutine.
 * The state then emits changed(), and render() copies its values back, so no click handler here
 * writes a value into a widget itself. Texts that depend on the language alone are set in
 * retranslate(), which then calls render() for the rest. The constructor makes the widgets before
 * it connects changed(), since render() touches widgets from the whole screen. SettingsPage puts
 * the screen on a navigator.
 */
#include "app/support/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/icon_label_button.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/support/contacts/support_contacts_panel.h"
#include "app/support/settings/settings_widgets.h"
#include "app/support/support_icons.h"
#include "engine/async/spawn.h"
#include "engine/ui/navigator.h"

namespace zelvo {
namespace {

constexpr int kColumnMaxWidth = 900;
constexpr int kOuterMargin = 20;
constexpr int kHeaderIconSize = 22;
constexpr int kButtonHeight = 44;

// The four strings are English, Russian, Chinese and Arabic, in that order, and pick() takes the
// one for the shown language. The order carries the meaning: a swapped pair still compiles and
// shows the wrong language.
constexpr LocalizedText kSettings{"Settings", "Настройки", "设置", "الإعدادات"};
constexpr LocalizedText kApp{"App", "Приложение", "应用", "التطبيق"};
constexpr LocalizedText kAppSubtitle{"Startup, language, and connection protection", "Запуск, язык и защита подключения",
                                     "启动、语言和连接保护", "بدء التشغيل واللغة وحماية الاتصال"};
constexpr LocalizedText kLanguage{"Language", "Язык", "语言", "اللغة"};
constexpr LocalizedText kSystem{"System", "Системная", "跟随系统", "حسب النظام"};
constexpr LocalizedText kOpenAtLogin{"Open at macOS login", "Запускать при входе в macOS", "登录 macOS 时打开",
                                     "الفتح عند تسجيل الدخول إلى macOS"};
constexpr LocalizedText kAutoRecovery{"Auto-recovery", "Автовосстановление", "自动恢复", "استعادة تلقائية"};
constexpr LocalizedText kLeakProtection{"Leak protection", "Защита от утечек", "泄漏保护", "حماية من التسرب"};
constexpr LocalizedText kDevices{"Devices", "Устройства", "设备", "الأجهزة"};
// Title of the report card. The support card asks the state for its title, which may come from the
// support information.
constexpr LocalizedText kSupport{"Support", "Поддержка", "支持", "الدعم"};
constexpr LocalizedText kSupportSubtitle{"In-app support, Telegram bot, FAQ, and working hours",
                                         "Чат в приложении, Telegram-бот, FAQ и часы работы",
                                         "应用内支持、Telegram 机器人、FAQ 和工作时间",
                                         "دعم داخل التطبيق وبوت Telegram وFAQ وساعات العمل"};
constexpr LocalizedText kReportSubtitle{"Send a report quickly when you need help", "Быстро отправьте отчёт, если нужна помощь",
                                        "需要帮助时快速发送报告", "أرسل تقريراً سريعاً عند الحاجة للمساعدة"};
constexpr LocalizedText kReportText{
    "If the connection feels unstable, send a report to support. It helps us find the cause faster.",
    "Если подключение ведёт себя нестабильно, отправьте отчёт в поддержку. Он поможет быстрее найти причину.",
    "如果连接不稳定，请发送报告给支持团队，帮助我们更快定位原因。",
    "إذا كان الاتصال غير مستقر، أرسل تقريراً للدعم لمساعدتنا على معرفة السبب بسرعة."};
// English in every language but Russian.
constexpr LocalizedText kBugHint{"Report an app bug with a short description and safe diagnostics.",
                                 "Сообщите о баге в приложении: описание уйдёт вместе с безопасной диагностикой.",
                                 "Report an app bug with a short description and safe diagnostics.",
                                 "Report an app bug with a short description and safe diagnostics."};
constexpr LocalizedText kReportBug{"Report a bug", "Сообщить о баге", "Report a bug", "Report a bug"};
constexpr LocalizedText kSendReport{"Send report to support", "Отправить отчёт в поддержку", "发送报告给支持团队",
                                    "إرسال التقرير إلى الدعم"};
constexpr LocalizedText kPreparingReport{"Preparing report", "Готовим отчёт", "正在准备报告", "جار تجهيز التقرير"};
constexpr LocalizedText kPreparingText{"Checking the connection and preparing a support report.",
                                       "Проверяем подключение и готовим отчёт для поддержки.", "正在检查连接并准备支持报告。",
                                       "جارٍ فحص الاتصال وتجهيز تقرير للدعم."};
constexpr LocalizedText kCheckingConnection{"Checking connection", "Проверяем подключение", "正在检查连接",
                                            "جارٍ فحص الاتصال"};
constexpr LocalizedText kCancel{"Cancel", "Отмена", "取消", "إلغاء"};

// HexArgb writes #AARRGGBB, so a translucent colour keeps its alpha in the style sheet: red at
// alpha 128 becomes #80ff0000. The default form of name() drops the alpha.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// Makes the two buttons of the report card; the parent owns the result. The colours are read from
// the scheme once, at this call, and written into the button's own style sheet.
QPushButton* wideButton(QWidget* parent, const char* name, bool primary) {
    const ColorScheme& scheme = appColorScheme();
    auto* button = new IconLabelButton(parent);
    button->setObjectName(name);
    button->setMinimumHeight(kButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    const QColor background = primary ? scheme.primary : scheme.surfaceContainerHighest;
    const QColor ink = primary ? scheme.onPrimary : scheme.onSurface;
    // %4 is both background and border of the disabled state, so a disabled button shows no
    // separate outline. A primary button likewise gets its own background as border, while the
    // other kind gets outlineVariant. The border stays 1px in each case, so the look can change
    // without moving the contents.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 0 16px;"
                       " font-weight: 600; } QPushButton:disabled { background: %4; color: %5; border-color: %4; }")
            .arg(css(background), css(ink), css(primary ? background : scheme.outlineVariant),
                 css(scheme.surfaceContainerHigh), css(scheme.outline)));
    return button;
}

// Gives cards and rows one icon size and one colour. The language row repeats both values by hand,
// because its globe comes from lineIcon().
QIcon rowIcon(SupportIcon icon) { return supportIcon(icon, appColorScheme().onSurfaceVariant, 20); }

// The devices panel's place until the frame gives the panel: its card, titled.
class DevicesPanelSlot : public ScreenView {
public:
    explicit DevicesPanelSlot(QWidget* parent) : ScreenView(parent) {
        setObjectName("settings_devices");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        card_ = new SettingsSectionCard(rowIcon(SupportIcon::devices), this);
        // The slot has no subtitle text, and a hidden label takes no room in the card's layout.
        card_->subtitleLabel()->hide();
        layout->addWidget(card_);
        // Comes last, because retranslate() writes to card_.
        retranslateNow();
    }

protected:
    void retranslate(const AppLocalizations& texts) override { card_->setTitle(pick(texts, kDevices)); }

private:
    SettingsSectionCard* card_;
};

}  // namespace

// The order matters: the state first, since the handlers reach through state_; then the widgets
// from top to bottom; then the overlay, the connection to changed(), the first texts and the load
// of the stored preferences.
SettingsScreen::SettingsScreen(SettingsScreenDependencies dependencies, QWidget* parent) : ScreenView(parent) {
    setObjectName("settingsScreen");
    // The state gets this screen as its host widget and finds the shown language, the navigator
    // and the place for messages through it. dependencies is moved from here, so the code below
    // reads it through state.dependencies().
    state_ = std::make_unique<SettingsScreenState>(std::move(dependencies), *this);
    SettingsScreenState& state = *state_;
    const ColorScheme& scheme = appColorScheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: back and the title.
    auto* bar = new QHBoxLayout;
    // 20 - 8 leaves 12 on the left, before the flat back button, against 20 on the right.
    bar->setContentsMargins(kOuterMargin - 8, spacing::kMedium, kOuterMargin, spacing::kMedium);
    bar->setSpacing(spacing::kSmall);
    back_ = new QPushButton(this);
    back_->setObjectName("settings_back");
    back_->setFlat(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIconSize(QSize(kHeaderIconSize, kHeaderIconSize));
    // The screen does not close itself. It passes the click on, and SettingsPage answers by
    // leaving its navigator.
    connect(back_, &QPushButton::clicked, this, &SettingsScreen::closeRequested);
    bar->addWidget(back_);
    title_ = new QLabel(this);
    title_->setObjectName("settings_title");
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    bar->addWidget(title_, 1);
    outer->addLayout(bar);

    QVBoxLayout* column = addScrollingColumn(this, outer, kColumnMaxWidth, kOuterMargin, spacing::kLarge);
    QWidget* body = column->parentWidget();
    // Looked up now, while the header and the new column are all the screen holds, so the search
    // cannot meet a scroll area that a panel added later brings along.
    scroll_ = findChild<QScrollArea*>();

    // App.
    appCard_ = new SettingsSectionCard(rowIcon(SupportIcon::sliders), body);
    appCard_->setObjectName("settings_app_card");
    // The code is empty for the System entry, which render() puts first in the list; setLanguage()
    // reads an empty code as no choice.
    languagePicker_ = new LanguagePicker([this](const std::string& code) {
        spawn(state_->setLanguage(code), "Settings.setLanguage");
    });
    languageRow_ = new SettingsRow(lineIcon(LineIcon::globe, scheme.onSurfaceVariant, 20), languagePicker_, appCard_);
    appCard_->body()->addWidget(languageRow_);

    // The switch and its busy indicator share one trailing widget, and render() shows one of the
    // two at a time.
    auto* launchTrailing = new QWidget(appCard_);
    auto* launchStack = new QHBoxLayout(launchTrailing);
    launchStack->setContentsMargins(0, 0, 0, 0);
    launchSwitch_ = new SettingsSwitch(launchTrailing);
    launchSwitch_->setObjectName("settings_launch_switch");
    launchBusy_ = new BusyIndicator(20, launchTrailing, scheme.primary);
    launchBusy_->setObjectName("settings_launch_busy");
    launchStack->addWidget(launchSwitch_);
    launchStack->addWidget(launchBusy_);
    // clicked, unlike toggled, is not emitted by setChecked(). That lets render() set the switch
    // from the state without starting another change; with toggled, a redraw that moved the switch
    // would write the setting again. The two switches below rely on the same.
    connect(launchSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        spawn(state_->setLaunchAtLogin(on), "Settings.setLaunchAtLogin");
    });
    launchRow_ = new SettingsRow(rowIcon(SupportIcon::power), launchTrailing, appCard_);
    appCard_->body()->addWidget(launchRow_);

    reconnectSwitch_ = new SettingsSwitch;
    reconnectSwitch_->setObjectName("settings_reconnect_switch");
    connect(reconnectSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        spawn(state_->setAutoReconnect(on), "Settings.setAutoReconnect");
    });
    reconnectRow_ = new SettingsRow(rowIcon(SupportIcon::refresh), reconnectSwitch_, appCard_);
    appCard_->body()->addWidget(reconnectRow_);

    leakSwitch_ = new SettingsSwitch;
    leakSwitch_->setObjectName("settings_leak_switch");
    connect(leakSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        spawn(state_->setLeakProtection(on), "Settings.setLeakProtection");
    });
    leakRow_ = new SettingsRow(rowIcon(SupportIcon::shield), leakSwitch_, appCard_);
    appCard_->body()->addWidget(leakRow_);
    column->addWidget(appCard_);

    // The devices panel.
    const SettingsDevicesPanelActions devicesActions{[this] { state_->openProfileWithTopUp(); },
                                                     [this] { state_->openProfileSecurity(); }};
    // The panel is built outside and reaches the profile pages through the two callbacks above. A
    // missing builder and a builder that returns null end the same way: the slot takes the place,
    // so devices_ points to a widget from here on.
    devices_ = state.dependencies().buildDevicesPanel ? state.dependencies().buildDevicesPanel(devicesActions, body)
                                                      : nullptr;
    if (!devices_) devices_ = new DevicesPanelSlot(body);
    column->addWidget(devices_);

    // Support.
    supportCard_ = new SettingsSectionCard(rowIcon(SupportIcon::chat), body);
    supportCard_->setObjectName("settings_support_card");
    supportCard_->titleLabel()->setObjectName("settings_support_title");
    // The actions lead into the state. Its coroutines are started through spawn(), while openChat
    // is a plain call, because pushing a page waits for nothing.
    SupportContactsActions supportActions;
    supportActions.openTelegramSupport = [this] { spawn(state_->openTelegramSupport(), "Settings.openTelegramSupport"); };
    supportActions.openChat = [this] { state_->openSupportChat(); };
    supportActions.openContact = [this](const SupportContact& contact) {
        spawn(state_->openContact(contact), "Settings.openContact");
    };
    supportActions.copyContact = [this](const SupportContact& contact) {
        // A contact without a value has its url copied instead.
        spawn(state_->copyContact(contact.value.empty() ? contact.url : contact.value), "Settings.copyContact");
    };
    supportPanel_ = new SupportContactsPanel(std::move(supportActions), supportCard_);
    supportCard_->body()->addWidget(supportPanel_);
    column->addWidget(supportCard_);

    // Reports.
    reportCard_ = new SettingsSectionCard(rowIcon(SupportIcon::bug), body);
    reportCard_->setObjectName("settings_report_card");
    reportText_ = new QLabel(reportCard_);
    reportText_->setObjectName("settings_report_text");
    reportText_->setTextFormat(Qt::PlainText);
    reportText_->setWordWrap(true);
    reportCard_->body()->addWidget(reportText_);
    bugHint_ = new QLabel(reportCard_);
    bugHint_->setObjectName("subtitle");
    bugHint_->setTextFormat(Qt::PlainText);
    bugHint_->setWordWrap(true);
    reportCard_->body()->addWidget(bugHint_);
    reportBug_ = wideButton(reportCard_, "settings_report_bug", false);
    reportBug_->setIconSize(QSize(18, 18));
    // A child of the button that is added to no layout here, so render() moves it by hand to where
    // the icon was.
    reportBugBusy_ = new BusyIndicator(18, reportBug_, scheme.onSurface);
    reportBugBusy_->hide();
    connect(reportBug_, &QPushButton::clicked, this, [this] {
        spawn(state_->openBugReportDialog(), "Settings.openBugReportDialog");
    });
    reportCard_->body()->addWidget(reportBug_);
    sendReport_ = wideButton(reportCard_, "settings_send_report", true);
    connect(sendReport_, &QPushButton::clicked, this, [this] {
        spawn(state_->sendDiagnosticsReport(), "Settings.sendDiagnosticsReport");
    });
    reportCard_->body()->addWidget(sendReport_);
    column->addWidget(reportCard_);
    column->addStretch(1);

    // Its parent is the screen and not the column, so it can cover the header as well and does not
    // scroll with the cards.
    overlay_ = new ReportProgressOverlay(this);
    connect(overlay_, &ReportProgressOverlay::cancelRequested, this, [this] { state_->cancelDiagnosticsReport(); });

    // Connected once the widgets exist: render() writes to the cards, the switches, the report
    // buttons and the overlay, whose pointers are set in this constructor and nowhere else.
    connect(state_.get(), &SettingsScreenState::changed, this, [this] { render(); });
    retranslateNow();
    // The load ends in changed(), which replaces the state's starting values in the widgets with
    // the stored ones.
    spawn(state_->loadPreferences(), "Settings.loadPreferences");
}

// state_ is a member, so it is destroyed before the QWidget base deletes the child widgets. The
// children's callbacks reach through state_, so a child must not call its actions while it is
// being destroyed.
SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    retranslateNow();
}

// Sets the texts that depend on the language alone; render(texts) then adds those that depend on
// the state too. A new fixed text belongs here, a text that follows a setting belongs there.
void SettingsScreen::retranslate(const AppLocalizations& texts) {
    const bool rightToLeft = texts.language() == AppLanguage::ar;
    back_->setIcon(supportIcon(SupportIcon::back, appColorScheme().onSurface, kHeaderIconSize, rightToLeft));
    back_->setToolTip(pick(texts, {"Back", "Назад", "返回", "رجوع"}));
    title_->setText(pick(texts, kSettings));
    appCard_->setTitle(pick(texts, kApp));
    appCard_->setSubtitle(pick(texts, kAppSubtitle));
    // The title of this card is left to render(), because it can change when the support
    // information arrives.
    supportCard_->setSubtitle(pick(texts, kSupportSubtitle));
    reportCard_->setTitle(pick(texts, kSupport));
    reportCard_->setSubtitle(pick(texts, kReportSubtitle));
    reportText_->setText(pick(texts, kReportText));
    bugHint_->setText(pick(texts, kBugHint));
    reportBug_->setText(pick(texts, kReportBug));
    sendReport_->setText(pick(texts, kSendReport));
    overlay_->setTexts(pick(texts, kPreparingReport), pick(texts, kPreparingText), pick(texts, kCancel));
    // Texts that keep their Latin words in every language.
    const bool english = texts.language() == AppLanguage::zh || texts.language() == AppLanguage::ar;
    // kBugHint and kReportBug hold English words in their Chinese and Arabic places, so the mark
    // is on for those two languages and off for English and Russian. It is written both ways
    // because the language can change while the widgets live.
    for (QWidget* w : {static_cast<QWidget*>(bugHint_), static_cast<QWidget*>(reportBug_)})
        w->setProperty("languageNeutral", english);
    for (QLabel* label : {launchRow_->titleLabel(), launchRow_->subtitleLabel(), supportCard_->subtitleLabel()})
        label->setProperty("languageNeutral", true);
    languagePicker_->setProperty("languageNeutral", true);
    // Drawn before the support information is asked to follow the language. A change reported
    // after that comes back through changed() and draws again.
    render(texts);
    state_->followShownLanguage();
}

// changed() carries no texts, so they are looked up here. A skipped draw loses nothing, since a
// later one reads the state's current values.
void SettingsScreen::render() {
    try {
        render(AppLocalizations::of(this));
    } catch (const StateError&) {
        // Not under a frame yet: the frame's language change draws it.
    }
}

// Copies the whole state into the widgets at each call instead of tracking what changed, so it can
// be called again at no risk of drift. It must not change the state: that would emit changed() and
// lead straight back here.
void SettingsScreen::render(const AppLocalizations& texts) {
    const SettingsScreenState& s = *state_;
    // An empty code stands for following the system and matches the first option below, so with no
    // selected locale the System entry is the marked one.
    const std::string selected = s.selectedLocale() ? languageCode(*s.selectedLocale()) : std::string();
    LanguagePicker::Options options{{"", pick(texts, kSystem)}};
    for (const char* code : {"en", "ru", "zh", "ar"}) options.emplace_back(code, settingsLanguageName(texts, code));
    languagePicker_->present(selected, std::move(options), pick(texts, kLanguage));
    languageRow_->setTexts(pick(texts, kLanguage), s.languageSubtitle(texts));

    launchRow_->setTexts(pick(texts, kOpenAtLogin), s.launchAtLoginSubtitle(texts));
    // The click has already moved the switch, so this line also takes it back after a failure:
    // clicked on, refused by the system, launchAtLogin() still false, switch off again.
    launchSwitch_->setChecked(s.launchAtLogin());
    launchSwitch_->setVisible(!s.launchAtLoginBusy());
    launchBusy_->setVisible(s.launchAtLoginBusy());
    reconnectRow_->setTexts(pick(texts, kAutoRecovery), s.autoReconnectSubtitle(texts));
    reconnectSwitch_->setChecked(s.autoReconnect());
    leakRow_->setTexts(pick(texts, kLeakProtection), s.leakProtectionSubtitle(texts));
    leakSwitch_->setChecked(s.killSwitch());

    supportCard_->setTitle(s.supportTitle(texts));
    // Support information brings its own title, which is not one of the app's four translations,
    // so the label is marked while it is shown. The fallback title is translated and gets no mark.
    supportCard_->titleLabel()->setProperty("languageNeutral", s.supportInfo().has_value());
    supportPanel_->setContent(s.supportPanelLoading(), s.supportInfo(), s.telegramLinkPreparing());

    reportBug_->setEnabled(!s.bugReportBusy());
    // While a bug report is being sent the icon is empty, and the indicator stands in its place.
    reportBug_->setIcon(s.bugReportBusy() ? QIcon() : supportIcon(SupportIcon::bug, appColorScheme().onSurface, 18));
    reportBugBusy_->setVisible(s.bugReportBusy());
    if (s.bugReportBusy()) {
        // Where the icon stands: before the centred label, on the reading side's start.
        const int label = reportBug_->fontMetrics().horizontalAdvance(reportBug_->text());
        // In a button 300 wide, a label of 100 begins at 100, so the indicator of 18 begins at 82
        // less the gap of kSmall. Where the label leaves too little room, the sum could turn
        // negative, and std::max holds the start at kSmall.
        const int start = std::max(spacing::kSmall, (reportBug_->width() - label) / 2 - 18 - spacing::kSmall);
        // Mirrored for right-to-left: with a width of 300 and a start of 74, x is 300 - 74 - 18 =
        // 208, which leaves 74 free at the right edge.
        const int x = reportBug_->isRightToLeft() ? reportBug_->width() - start - 18 : start;
        reportBugBusy_->move(x, (reportBug_->height() - 18) / 2);
    }
    sendReport_->setEnabled(!s.reportRunning());

    if (s.reportRunning()) {
        // A run has no stage until its first progress call, and kCheckingConnection fills that
        // gap.
        overlay_->present(s.reportProgress(), s.reportStage() ? *s.reportStage() : pick(texts, kCheckingConnection));
        // Size and stacking are set on the way from hidden to shown; later progress calls update
        // just the contents. The overlay is in no layout, so its geometry has to be given here.
        if (!overlay_->isVisible()) {
            overlay_->setGeometry(rect());
            overlay_->raise();
            overlay_->show();
        }
    } else if (overlay_->isVisible()) {
        overlay_->hide();
    }
}

// A thin page around the screen: it hands the dependencies on and keeps no settings itself. The
// screen is its child and is destroyed with it.
SettingsPage::SettingsPage(SettingsScreenDependencies dependencies, QWidget* parent) : Page(parent) {
    setObjectName("settingsPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new SettingsScreen(std::move(dependencies), this);
    layout->addWidget(screen_);
    connect(screen_, &SettingsScreen::closeRequested, this, [this] { close(); });
}

void SettingsPage::close() {
    leaveNavigator();
}

}  // namespace zelvo
