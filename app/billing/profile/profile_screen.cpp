/*
 * Lays out the profile page once, in the constructor, and afterwards only changes widgets that
 * already exist. Clicks go to ProfileScreenState, and what they change comes back through
 * subscriptions to the account store, the payments store and the state's own values, whose
 * callbacks redraw the part concerned. The callbacks write to the widgets, so everything is built
 * before the first subscription, and the state is started with setUp last. The destructor cancels
 * the subscriptions while the state still exists. ProfilePage wraps the screen and turns its back
 * signal into leaving the navigator.
 */
#include "app/billing/profile/profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/security/account_security_controller.h"
#include "app/account/store/account_store.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/button_styles.h"
#include "app/shell/ui/plain_label.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/shell/ui/shimmer_sweep.h"
#include "app/shell/ui/update/app_updates_card.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/ui/navigator.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr int kCardRadius = 16;
constexpr int kHeaderButton = 40;

// The header: a red gradient behind the top of the page.
class ProfileHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ColorScheme& scheme = appColorScheme();
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, scheme.primary);
        gradient.setColorAt(1, scheme.primaryContainer);
        painter.fillRect(rect(), gradient);
    }
};

// A round button of the header with a line icon (the back arrow, the refresh arrow, or the sign-out
// door).
class ProfileHeaderButton : public QPushButton {
public:
    enum class Kind { back, refresh, signOut };

    ProfileHeaderButton(Kind kind, QWidget* parent) : QPushButton(parent), kind_(kind) {
        setFixedSize(kHeaderButton, kHeaderButton);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    // Paints the whole button without calling the base class. A disabled button does not brighten
    // under the pointer, and its icon is drawn at half strength.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor disc(Qt::white);
        disc.setAlphaF(underMouse() && isEnabled() ? 0.28f : 0.18f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(rect()));
        const bool mirrored = layoutDirection() == Qt::RightToLeft;
        QColor ink(Qt::white);
        if (!isEnabled()) ink.setAlphaF(0.5f);
        if (kind_ == Kind::refresh) {
            // An open circle with an arrow head at its upper end.
            const QPixmap icon = paintLineIconPixmap(
                [](QPainter& p) {
                    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                    // o'clock: this starts at 60 degrees and turns 300, leaving the upper right
                    // open. With centre (12, 12) and radius 8 the start is about (12 + 4, 12 -
                    // 6.9) = (16, 5.1), where both strokes of the arrow head begin.
                    p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
                    p.drawLine(QPointF(16, 5.1), QPointF(17.5, 1.5));
                    p.drawLine(QPointF(16, 5.1), QPointF(20, 6.5));
                },
                ink, 20, devicePixelRatioF(), false);
            // Centres the 20 pixel icon in the 40 pixel button: (40 - 20) / 2 = 10 from the left
            // and from the top.
            painter.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), icon);
            return;
        }
        // Two lambdas have two different types, so both branches are wrapped in std::function to
        // give the conditional expression one type.
        const auto draw = kind_ == Kind::back
                              ? std::function<void(QPainter&)>([](QPainter& p) {
                                    p.drawLine(QPointF(19, 12), QPointF(5, 12));
                                    p.drawLine(QPointF(11, 6), QPointF(5, 12));
                                    p.drawLine(QPointF(11, 18), QPointF(5, 12));
                                })
                              : std::function<void(QPainter&)>([](QPainter& p) {
                                    p.drawLine(QPointF(9, 4), QPointF(5, 4));
                                    p.drawLine(QPointF(5, 4), QPointF(5, 20));
                                    p.drawLine(QPointF(5, 20), QPointF(9, 20));
                                    p.drawLine(QPointF(10, 12), QPointF(20, 12));
                                    p.drawLine(QPointF(16, 8), QPointF(20, 12));
                                    p.drawLine(QPointF(16, 16), QPointF(20, 12));
                                });
        // Only the back arrow asks for mirroring in a right-to-left layout, where back points the
        // other way; the door keeps its direction.
        const QPixmap icon = paintLineIconPixmap(draw, ink, 20, devicePixelRatioF(), mirrored && kind_ == Kind::back);
        painter.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), icon);
    }

    QSize sizeHint() const override { return {kHeaderButton, kHeaderButton}; }

private:
    Kind kind_;
};

// The round account picture with a thin light border.
class AccountPicture : public QWidget {
public:
    explicit AccountPicture(QWidget* parent) : QWidget(parent), picture_(":/assets/tray/icon.png") {
        setObjectName("profile_picture");
        setFixedSize(ProfileScreen::kPictureSize, ProfileScreen::kPictureSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // One pixel is kept free on each side because the 1.5 wide border reaches 0.75 beyond the
        // circle's edge. In the 80 pixel widget this gives a circle of 78 and, 12 further in, a
        // picture of 54 by 54.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath round;
        round.addEllipse(box);
        painter.fillPath(round, appColorScheme().surfaceContainerHigh);
        // The clip must end before the border is drawn: the outer half of the border lies outside
        // the circle and would be cut off. A picture that failed to load leaves the plain disc.
        painter.save();
        painter.setClipPath(round);
        if (!picture_.isNull()) painter.drawPixmap(box.adjusted(12, 12, -12, -12).toRect(), picture_);
        painter.restore();
        QColor border(Qt::white);
        border.setAlphaF(0.6f);
        painter.setPen(QPen(border, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
    }

private:
    QPixmap picture_;
};

// "Buy": a gradient pill with a light sweep.
class ProfileBuyButton : public QPushButton {
public:
    ProfileBuyButton(bool animate, QWidget* parent) : QPushButton(parent) {
        setObjectName("profile_buy_button");
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        setFlat(true);
        scaleFont(this, 1.0, true);
        if (animate) {
            sweep_ = new ShimmerSweep(this, true);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        // The sweep is in no layout, so it is given the button's size by hand at each resize.
        if (sweep_) sweep_->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& scheme = appColorScheme();
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), 0));
        gradient.setColorAt(0, scheme.tertiary);
        gradient.setColorAt(1, scheme.secondary);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(scheme.onTertiary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 32, 30};
    }

private:
    // Null when the button was made without animation, so it is checked before use.
    ShimmerSweep* sweep_ = nullptr;
};

}  // namespace

ProfileCard::ProfileCard(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    column_->setSpacing(spacing::kMedium);
}

void ProfileCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appColorScheme().outlineVariant, 1));
    painter.setBrush(appColorScheme().surfaceContainerLow);
    // Half a pixel inwards puts the middle of the 1 wide outline on the middle of a pixel row,
    // which keeps it inside the card and, at a scale of 1, sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

const char* ProfileScreen::sectionName(ProfileSection section) {
    switch (section) {
        case ProfileSection::balance: return "profile_balance_section";
        case ProfileSection::traffic: return "profile_traffic_section";
        case ProfileSection::subscription: return "profile_subscription_section";
        case ProfileSection::referral: return "profile_referral_section";
    }
    return "";
}

// Takes over the state and builds the page from top to bottom, then connects the clicks, then
// subscribes, then does the first redraws. Most texts are left to retranslate, so the first fill
// and a language change take the same path.
ProfileScreen::ProfileScreen(std::unique_ptr<ProfileScreenState> state, bool animate, QWidget* parent)
    : ScreenView(parent), state_(std::move(state)), animate_(animate) {
    setObjectName("profile_screen");
    // The state shows its sheets over this widget; while it has no host its sheet methods return
    // without opening anything.
    state_->setHost(this);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = addScrollingColumn(this, pageLayout, kMaxWidth, 0, 0);

    // Header.
    auto* header = new ProfileHeader(this);
    header->setObjectName("profile_header");
    QPalette onRed = header->palette();
    onRed.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(onRed);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(spacing::kLarge, 44, spacing::kLarge, spacing::kExtraLarge);
    headerColumn->setSpacing(spacing::kSmall);
    auto* topRow = new QHBoxLayout;
    back_ = new ProfileHeaderButton(ProfileHeaderButton::Kind::back, header);
    back_->setObjectName("profile_back_button");
    refresh_ = new ProfileHeaderButton(ProfileHeaderButton::Kind::refresh, header);
    refresh_->setObjectName("profile_refresh_button");
    signOut_ = new ProfileHeaderButton(ProfileHeaderButton::Kind::signOut, header);
    signOut_->setObjectName("profile_sign_out_button");
    title_ = plainLabel(header, "profile_title", false);
    title_->setAlignment(Qt::AlignCenter);
    scaleFont(title_, 1.2, true);
    topRow->setSpacing(spacing::kSmall);
    topRow->addWidget(back_);
    // As wide as the refresh button, so that the title stays in the middle.
    topRow->addSpacing(kHeaderButton);
    topRow->addWidget(title_, 1);
    topRow->addWidget(refresh_);
    topRow->addWidget(signOut_);
    headerColumn->addLayout(topRow);
    headerColumn->addWidget(new AccountPicture(header), 0, Qt::AlignHCenter);
    name_ = plainLabel(header, "profile_name", false);
    name_->setAlignment(Qt::AlignCenter);
    name_->setWordWrap(true);
    name_->setProperty("languageNeutral", true);  // the account's own name
    scaleFont(name_, typescale::kTitle, true);
    headerColumn->addWidget(name_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(spacing::kSmall);
    status_ = plainLabel(header, "profile_status", false);
    buy_ = new ProfileBuyButton(animate_, header);
    statusRow->addStretch(1);
    statusRow->addWidget(status_);
    statusRow->addWidget(buy_);
    statusRow->addStretch(1);
    headerColumn->addLayout(statusRow);
    column->addWidget(header);

    // Body.
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    bodyColumn->setSpacing(spacing::kMedium);
    // The order of the calls is the order on the page: the updates card goes in between
    // subscription and referral, the security card and the error line after them.
    const auto addSlot = [&](ProfileSection section) {
        auto* slot = new ProfileCard(body);
        slot->setObjectName(sectionName(section));
        // The enum's value is the index into slots_ and sections_. Both arrays hold four entries,
        // so a new section needs larger arrays and its own addSlot call; without the call
        // setSection would meet a null slot.
        slots_[static_cast<int>(section)] = slot;
        slot->hide();  // until its section is put in
        bodyColumn->addWidget(slot);
    };
    addSlot(ProfileSection::balance);
    addSlot(ProfileSection::traffic);
    addSlot(ProfileSection::subscription);

    auto* updatesHolder = new ProfileCard(body);
    updatesHolder->setObjectName("profile_updates_section");
    AppUpdatesCardOptions updates;
    ProfileScreenState* held = state_.get();
    updates.updateUrlProvider = [held]() { return held->checkForUpdates(); };
    updates_ = new AppUpdatesCard(std::move(updates), updatesHolder);
    updatesHolder->column()->addWidget(updates_);
    bodyColumn->addWidget(updatesHolder);

    addSlot(ProfileSection::referral);

    auto* security = new ProfileCard(body);
    security->setObjectName("profile_security_section");
    auto* securityTop = new QHBoxLayout;
    securityTitle_ = plainLabel(security, "profile_security_title", false);
    scaleFont(securityTitle_, 1.1, true);
    openSecurity_ = new QPushButton(security);
    openSecurity_->setObjectName("profile_open_security_button");
    openSecurity_->setCursor(Qt::PointingHandCursor);
    openSecurity_->setFixedHeight(36);
    openSecurity_->setStyleSheet(secondaryButtonStyle());
    securityTop->addWidget(securityTitle_, 1);
    securityTop->addWidget(openSecurity_);
    security->column()->addLayout(securityTop);
    // The position in these two arrays is also the row's index in securityLabels_ and
    // securityValues_: 0 Telegram, 1 email, 2 username and password. redrawSecurity and
    // retranslate write by the same numbers, so a change of order has to be made in all of them.
    const char* rowNames[] = {"profile_security_telegram", "profile_security_email", "profile_security_password"};
    const LineIcon rowIcons[] = {LineIcon::send, LineIcon::info, LineIcon::check};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing::kSmall);
        auto* icon = new QLabel(security);
        icon->setPixmap(lineIconPixmap(rowIcons[i], appColorScheme().onSurfaceVariant, 18, devicePixelRatioF()));
        securityLabels_[i] = plainLabel(security, "", false);
        securityValues_[i] = plainLabel(security, rowNames[i], false);
        securityValues_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        securityValues_[i]->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(icon);
        row->addWidget(securityLabels_[i], 1);
        row->addWidget(securityValues_[i]);
        security->column()->addLayout(row);
    }
    bodyColumn->addWidget(security);

    error_ = plainLabel(body, "profile_error", false);
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 12, 12, 12);
    // A label does not fill its background by default; without this the error colour set as Window
    // below would not show.
    error_->setAutoFillBackground(true);
    QPalette reddish = error_->palette();
    reddish.setColor(QPalette::Window, appColorScheme().errorContainer);
    reddish.setColor(QPalette::WindowText, appColorScheme().onErrorContainer);
    error_->setPalette(reddish);
    bodyColumn->addWidget(error_);
    bodyColumn->addStretch(1);
    column->addWidget(body);

    connect(back_, &QPushButton::clicked, this, &ProfileScreen::backRequested);
    connect(signOut_, &QPushButton::clicked, this, [this] { state_->signOut(); });
    // spawn runs the coroutine detached, so the click returns at once; refreshNow itself ignores a
    // click that comes during a refresh.
    connect(refresh_, &QPushButton::clicked, this, [this] { spawn(state_->refreshNow(), "Profile.refreshNow"); });
    connect(buy_, &QPushButton::clicked, this, [this] { spawn(state_->openPlansSheet(), "Profile.openPlansSheet"); });
    connect(openSecurity_, &QPushButton::clicked, this,
            [this] { spawn(state_->openSecuritySheet(), "Profile.openSecuritySheet"); });

    AccountStore& account = state_->account();
    subscriptions_.push_back(account.profile().subscribe([this](const auto&) { redrawHeader(); }));
    subscriptions_.push_back(account.status().subscribe([this](const auto&) { redrawHeader(); }));
    subscriptions_.push_back(account.trafficPlan().subscribe([this](const auto&) { redrawTraffic(); }));
    subscriptions_.push_back(state_->payments().errorText().subscribe([this](const auto&) { redrawError(); }));
    subscriptions_.push_back(state_->notice().subscribe([this](const auto&) { showNotice(); }));
    subscriptions_.push_back(state_->refreshing().subscribe([this](bool busy) { refresh_->setEnabled(!busy); }));
    // The controller is optional; without it there is nothing to follow, and redrawSecurity fills
    // the rows from a default status.
    if (state_->securityController())
        subscriptions_.push_back(state_->securityController()->status().subscribe([this](const auto&) { redrawSecurity(); }));
    // The first fill of the traffic card and the error line. The header and the security rows are
    // redrawn by retranslate, because their texts depend on the language.
    redrawTraffic();
    redrawError();
    retranslateNow();
    // Last, because it sets the plan list and schedules the arrival, whose results come in through
    // the subscriptions above.
    state_->setUp();
}

// The callbacks capture this, so they must be gone before the members are. The destructor's body
// runs ahead of member destruction, which means state_ and the values it owns still exist while
// the subscriptions are cancelled.
ProfileScreen::~ProfileScreen() {
    for (auto& subscription : subscriptions_) subscription.cancel();
}

void ProfileScreen::setSection(ProfileSection section, QWidget* widget) {
    const int index = static_cast<int>(section);
    // A null widget is ignored, so a section can be exchanged but not taken out. The same widget
    // must stop here too: going on would delete it and then add the deleted pointer to the card.
    if (!widget || sections_[index] == widget) return;
    // Deleting null does nothing on the first call, and a deleted widget leaves its layout by
    // itself. Adding the new one to the card's column makes the card its parent.
    delete sections_[index];
    sections_[index] = widget;
    slots_[index]->column()->addWidget(widget);
    // The traffic slot may have to stay hidden even with a section in it, so redrawTraffic
    // decides; the others are shown straight away.
    if (section == ProfileSection::traffic) redrawTraffic();
    else slots_[index]->show();
}

// Null until setSection has put a widget there.
QWidget* ProfileScreen::section(ProfileSection section) const { return sections_[static_cast<int>(section)]; }

void ProfileScreen::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    // The flag is set only in retranslate. If the call in the constructor did not get that far,
    // the texts get another chance here.
    if (!retranslated_) retranslateNow();
    // The first showing refreshes through the arrival; a later one (back from a page above, the
    // window restored) brings the page up to date, such as a balance topped up in the browser.
    if (shownBefore_) spawn(state_->refreshNow(), "Profile.refreshOnShow");
    // Set after the check, so the first showing only notes that it happened and the second is the
    // first to refresh from here.
    shownBefore_ = true;
}

void ProfileScreen::redrawHeader() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    name_->setText(state_->accountDisplayName(state_->account().profile().value()));
    // Only authorized counts as active; every other status shows the inactive text and the Buy
    // button.
    const bool active = state_->account().status().value() == AuthGateStatus::authorized;
    status_->setText(active ? pick(texts, {"Subscription active", "Подписка активна", "订阅已激活", "الاشتراك نشط"})
                            : pick(texts, {"Subscription inactive", "Подписка не активна", "订阅未激活", "الاشتراك غير نشط"}));
    buy_->setVisible(!active);
    buy_->updateGeometry();
}

void ProfileScreen::redrawSecurity() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const auto& controller = state_->securityController();
    const AccountSecurityStatus status = controller ? controller->currentStatus() : AccountSecurityStatus{};
    securityValues_[0]->setText(status.telegramLinked ? pick(texts, {"Linked", "Привязан", "已绑定", "مرتبط"})
                                                      : pick(texts, {"Not linked", "Не привязан", "未绑定", "غير مرتبط"}));
    securityValues_[1]->setText(status.verifiedEmail ? QString::fromStdString(*status.verifiedEmail)
                                                     : pick(texts, {"Not added", "Не добавлен", "未添加", "غير مضاف"}));
    securityValues_[2]->setText(status.passwordConfigured
                                    ? pick(texts, {"Set up", "Настроены", "已设置", "تم الإعداد"})
                                    : pick(texts, {"Not set up", "Не настроены", "未设置", "غير معد"}));
}

void ProfileScreen::redrawError() {
    const auto& text = state_->payments().errorText().value();
    // No value and an empty text both hide the line, so the store can clear an error either way.
    const bool shown = text && !text->empty();
    error_->setText(shown ? QString::fromStdString(*text) : QString());
    error_->setVisible(shown);
}

void ProfileScreen::redrawTraffic() {
    const int traffic = static_cast<int>(ProfileSection::traffic);
    // Both conditions are needed and either can become true first: the section may be put in
    // before the plan arrives or after. setSection and the plan's subscription therefore both come
    // through here.
    slots_[traffic]->setVisible(sections_[traffic] && state_->account().trafficPlan().value().hasTrafficInfo());
}

void ProfileScreen::showNotice() {
    const auto& notice = state_->notice().value();
    // The serial number tells a new notice from one already handled, even when two carry the same
    // text.
    if (!notice || notice->serial == lastNotice_) return;
    // Noted before the visibility check: a notice that arrives while the page is hidden is
    // dropped, not kept for its next showing.
    lastNotice_ = notice->serial;
    if (!isVisible()) return;
    SnackBar::showOn(window(), notice->text, notice->duration);
}

void ProfileScreen::retranslate(const AppLocalizations& texts) {
    retranslated_ = true;
    title_->setText(pick(texts, {"Profile", "Профиль", "个人资料", "الملف الشخصي"}));
    buy_->setText(pick(texts, {"Buy", "Купить", "购买", "شراء"}));
    back_->setAccessibleName(pick(texts, {"Back", "Назад", "返回", "رجوع"}));
    refresh_->setAccessibleName(pick(texts, {"Refresh", "Обновить", "刷新", "تحديث"}));
    // Reuses the accessible name set on the line before, so the order of these two matters.
    refresh_->setToolTip(refresh_->accessibleName());
    signOut_->setAccessibleName(pick(texts, {"Sign out", "Выйти", "退出登录", "تسجيل الخروج"}));
    securityTitle_->setText(pick(texts, {"Security", "Безопасность", "安全", "الأمان"}));
    openSecurity_->setText(pick(texts, {"Open", "Открыть", "打开", "فتح"}));
    securityLabels_[0]->setText("Telegram");
    securityLabels_[1]->setText(pick(texts, {"Email", "Почта", "邮箱", "البريد الإلكتروني"}));
    securityLabels_[2]->setText(pick(texts, {"Username and password", "Логин и пароль", "用户名和密码", "اسم المستخدم وكلمة المرور"}));
    // These texts depend on both the language and the account, so the redraw methods run again
    // here. The error line needs no such call, as its text is taken from the store as it is.
    redrawHeader();
    redrawSecurity();
}

ProfilePage::ProfilePage(std::unique_ptr<ProfileScreenState> state, bool animate, QWidget* parent) : Page(parent) {
    setObjectName("profilePage");
    setProperty("routeName", "profile");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new ProfileScreen(std::move(state), animate, this);
    layout->addWidget(screen_);
    connect(screen_, &ProfileScreen::backRequested, this, [this] { close(); });
}

// Hides QWidget::close for callers that hold a ProfilePage: the page leaves its navigator and is
// not closed as a window.
void ProfilePage::close() {
    leaveNavigator();
}

}  // namespace zelvo
