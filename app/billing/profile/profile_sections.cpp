/*
 * Builds the four sections of the profile page: balance, traffic, subscription and referral. Each
 * section holds a reference to the shared ProfileScreenState, subscribes to the observables it
 * shows and redraws in full when one of them changes, so the sections keep no copy of the account
 * data. User actions go back the other way: the callbacks handed to the child widgets start
 * coroutines on the state, whose results return through the same observables. The state must
 * outlive the sections, because their callbacks hold a plain pointer or reference to it. Redraws
 * also run when a section is shown.
 */
#include "app/billing/profile/profile_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/security/account_security_controller.h"
#include "app/account/store/account_store.h"
#include "app/billing/money/money.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/plans/plan_names.h"
#include "app/billing/profile/profile_billing_presentation.h"
#include "app/billing/profile/profile_screen.h"
#include "app/billing/profile/profile_widgets.h"
#include "app/billing/profile/referral_widgets.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/support/settings/settings_widgets.h"
#include "engine/async/spawn.h"

namespace zelvo {
namespace {

// Shown in place of a balance, plan, price or date that is not known, so that an absent value
// can't be read as zero or as an empty field.
const QString kMissing = QStringLiteral("—");

// Scales the label's own default font instead of setting a fixed size, so a 10 pt default gives an
// 11 pt title. Plain text format keeps Qt from interpreting markup in the string.
QLabel* sectionTitle(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Passing the section to the layout's constructor installs the layout on it, so call this once per
// section: Qt refuses a second layout on the same widget. The margins are zero so that the content
// lines up with the section's edges.
QVBoxLayout* sectionColumn(QWidget* section) {
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing::kSmall);
    return column;
}

// Run from each section's destructor, because the subscribed callbacks capture the section's
// `this` and must not be called once its widgets are being torn down.
void cancelAll(std::vector<Subscription>& subscriptions) {
    for (auto& subscription : subscriptions) subscription.cancel();
}

}  // namespace

// Redraws after the base class has handled the event, so a section that becomes visible again
// shows the current values and language.
void ProfileSectionView::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    retranslateNow();
}

// ---- balance ------------------------------------------------------------------------------------------

ProfileBalanceSection::ProfileBalanceSection(ProfileScreenState& state, QWidget* parent)
    : ProfileSectionView(parent), state_(state) {
    // The card exists before the subscription is made, since the redraw writes into it. The first
    // draw is called here and not in a base class because a virtual call made during base
    // construction would not reach this class's retranslate.
    setObjectName("profile_balance");
    card_ = new BalanceCard(this);
    sectionColumn(this)->addWidget(card_);
    subscriptions_.push_back(state_.payments().account().subscribe([this](const auto&) { retranslateNow(); }));
    retranslateNow();
}

ProfileBalanceSection::~ProfileBalanceSection() { cancelAll(subscriptions_); }

void ProfileBalanceSection::retranslate(const AppLocalizations& texts) {
    // Empty while no billing account is held; the card then shows the dash, while top-up and
    // history stay available.
    const auto& account = state_.payments().account().value();
    // The callbacks capture the state and not the section, so the coroutine they start runs on the
    // state and does not depend on this widget.
    ProfileScreenState* state = &state_;
    card_->present({account ? balanceText(account->balance) : kMissing,
                    pick(texts, {"Account balance", "Баланс счёта", "账户余额", "رصيد الحساب"}),
                    pick(texts, {"Top up account", "Пополнить счёт", "充值账户", "شحن الحساب"}),
                    pick(texts, {"History", "История", "记录", "السجل"}),
                    [state] { spawn(state->openPaymentSheet(), "Profile.openTopUp"); },
                    [state] { spawn(state->openTransactionHistory(), "Profile.openTransactionHistory"); }});
}

// ---- traffic ------------------------------------------------------------------------------------------

ProfileTrafficSection::ProfileTrafficSection(ProfileScreenState& state, QWidget* parent)
    : ProfileSectionView(parent), state_(state) {
    setObjectName("profile_traffic");
    section_ = new TrafficSection(this);
    sectionColumn(this)->addWidget(section_);
    // The busy flag is watched as well as the plan, because the auto top-up switch has to change
    // both when a request starts and when it ends, even if the plan itself stays the same after a
    // failure.
    subscriptions_.push_back(state_.account().trafficPlan().subscribe([this](const auto&) { redraw(); }));
    subscriptions_.push_back(state_.trafficAutoTopUpBusy().subscribe([this](const auto&) { redraw(); }));
    redraw();
}

ProfileTrafficSection::~ProfileTrafficSection() { cancelAll(subscriptions_); }

// The language argument is not needed: no text is passed to the traffic widget from here, so a
// language change takes the same path as a data change.
void ProfileTrafficSection::retranslate(const AppLocalizations&) { redraw(); }

// Hands the widget a complete new set of values and callbacks on every change. The switch position
// comes from the account's traffic plan, not from the click, so it moves once the store does.
void ProfileTrafficSection::redraw() {
    ProfileScreenState* state = &state_;
    section_->present({state_.account().trafficPlan().value(), state_.trafficAutoTopUpBusy().value(),
                       [state](bool enabled) { spawn(state->toggleTrafficAutoTopUp(enabled), "Profile.toggleTrafficAutoTopUp"); },
                       [state](const TrafficPackageView& package) {
                           spawn(state->openTrafficPackagePayment(package), "Profile.openTrafficPackagePayment");
                       }});
}

// ---- subscription -------------------------------------------------------------------------------------

ProfileSubscriptionSection::ProfileSubscriptionSection(ProfileScreenState& state, QWidget* parent)
    : ProfileSectionView(parent), state_(state) {
    setObjectName("profile_subscription");
    QVBoxLayout* column = sectionColumn(this);
    auto* top = new QHBoxLayout;
    top->setSpacing(spacing::kSmall);
    title_ = sectionTitle(this, "profile_subscription_title");
    chip_ = new SubscriptionStatusChip(this);
    // The stretch of 1 gives the title the spare width and lets it wrap, while the chip keeps its
    // own size at the right.
    top->addWidget(title_, 1);
    top->addWidget(chip_, 0, Qt::AlignVCenter);
    column->addLayout(top);
    plan_ = new InfoRow(this);
    plan_->setObjectName("profile_subscription_plan");
    price_ = new InfoRow(this);
    price_->setObjectName("profile_subscription_price");
    validUntil_ = new InfoRow(this);
    validUntil_->setObjectName("profile_subscription_valid_until");
    column->addWidget(plan_);
    column->addWidget(price_);
    column->addWidget(validUntil_);
    autoRenew_ = new SettingSwitchRow(this);
    autoRenew_->setObjectName("profile_auto_renew");
    autoRenew_->toggle()->setObjectName("profile_auto_renew_switch");
    column->addWidget(autoRenew_);
    renew_ = profileButton(this, "profile_renew_button", true);
    column->addWidget(renew_);
    // Using the section as the connection's context makes Qt drop the connection when the section
    // is destroyed.
    connect(renew_, &QPushButton::clicked, this, [this] { spawn(state_.openPlansSheet(), "Profile.openPlansSheet"); });

    AccountStore& account = state_.account();
    // One handler serves all the sources below, because the rows depend on several of them at
    // once: the price, for instance, needs both the subscription id and a plan list containing it,
    // and these can arrive in either order.
    const auto redraw = [this](const auto&) { retranslateNow(); };
    subscriptions_.push_back(account.status().subscribe(redraw));
    subscriptions_.push_back(account.subscriptionId().subscribe(redraw));
    subscriptions_.push_back(account.subscriptionExpiresAtUnix().subscribe(redraw));
    subscriptions_.push_back(account.autoRenew().subscribe(redraw));
    // The plan's name and price come from the known plan lists.
    subscriptions_.push_back(account.latestSubscriptions().subscribe(redraw));
    subscriptions_.push_back(account.subscriptions().subscribe(redraw));
    // The screen's own plan list is separate from the two lists in the account store; a plan found
    // only here still has to bring its name and price to the rows.
    subscriptions_.push_back(state_.plans().subscribe(redraw));
    subscriptions_.push_back(state_.autoRenewBusy().subscribe(redraw));
    retranslateNow();
}

ProfileSubscriptionSection::~ProfileSubscriptionSection() { cancelAll(subscriptions_); }

void ProfileSubscriptionSection::retranslate(const AppLocalizations& texts) {
    AccountStore& account = state_.account();
    // Decides the chip and also whether the auto-renewal row and the renew button are visible. The
    // plan, price and date rows stay in view either way and fall back to the dash.
    const bool active = account.status().value() == AuthGateStatus::authorized;
    title_->setText(pick(texts, {"Subscription", "Подписка", "订阅", "الاشتراك"}));
    chip_->present(active, pick(texts, {"Active", "Активна", "已激活", "نشط"}),
                   pick(texts, {"Inactive", "Не активна", "未激活", "غير نشط"}));

    // The id and the plan can be known separately. With an id that is in none of the plan lists,
    // the name is still derived from the id, with an empty plan name passed along, while the price
    // shows the dash. With no id or an empty one, both show the dash.
    const std::optional<std::string>& id = account.subscriptionId().value();
    const std::optional<SubscriptionPlan> plan = state_.findPlan(id);
    const QString planName = id && !id->empty() ? localizedPlanName(texts, *id, plan ? plan->name : std::string())
                                                : kMissing;
    plan_->present({ProfileIcon::tag, pick(texts, {"Plan", "Тариф", "套餐", "الخطة"}), planName, true});
    price_->present({ProfileIcon::coin, pick(texts, {"Price", "Стоимость", "价格", "السعر"}),
                     plan ? planPriceText(*plan, texts) : kMissing, true});
    // Only the presence of a value is tested, not whether the date has passed, so an expired
    // subscription still shows its date.
    const auto& expires = account.subscriptionExpiresAtUnix().value();
    validUntil_->present({ProfileIcon::calendar, pick(texts, {"Valid until", "Действует до", "有效期至", "صالح حتى"}),
                          expires ? QString::fromStdString(formatUnixDate(*expires)) : kMissing, false, false, true});

    autoRenew_->setVisible(active);
    renew_->setVisible(active);
    renew_->setText(pick(texts, {"Renew subscription", "Продлить подписку", "续订", "تجديد الاشتراك"}));
    // Three cases: on, off and not yet known. Unknown is passed as off together with a false
    // `has_value()`, which lets the row tell "Loading status..." apart from "Manual renewal".
    const std::optional<bool>& autoRenew = account.autoRenew().value();
    ProfileScreenState* state = &state_;
    SettingSwitchValues values{ProfileIcon::renew,
                               autoRenew.value_or(false),
                               state_.autoRenewBusy().value(),
                               autoRenew.has_value(),
                               pick(texts, {"Auto-renewal", "Автопродление", "自动续订", "التجديد التلقائي"}),
                               pick(texts, {"Loading status...", "Загружаем статус...", "正在加载状态...",
                                            "جار تحميل الحالة..."}),
                               pick(texts, {"Subscription will renew automatically", "Подписка продлится автоматически",
                                            "订阅将自动续订", "سيتم تجديد الاشتراك تلقائيا"}),
                               pick(texts, {"Manual renewal", "Продление вручную", "手动续订", "تجديد يدوي"}),
                               {}};
    // While the value is unknown the callback stays empty, so no change can be requested against a
    // setting that has not been loaded. It is attached by the redraw that follows the value's
    // arrival.
    if (autoRenew)
        values.onChanged = [state](bool enabled) { spawn(state->toggleAutoRenew(enabled), "Profile.toggleAutoRenew"); };
    autoRenew_->present(std::move(values));
}

// ---- referral -----------------------------------------------------------------------------------------

ProfileReferralSection::ProfileReferralSection(ProfileScreenState& state, QWidget* parent)
    : ProfileSectionView(parent), state_(state) {
    setObjectName("profile_referral");
    QVBoxLayout* column = sectionColumn(this);
    title_ = sectionTitle(this, "profile_referral_title");
    description_ = new QLabel(this);
    description_->setObjectName("profile_referral_description");
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    QPalette muted = description_->palette();
    muted.setColor(QPalette::WindowText, appColorScheme().onSurfaceVariant);
    description_->setPalette(muted);
    column->addWidget(title_);
    column->addWidget(description_);
    notice_ = new TelegramLinkNotice(this);
    column->addWidget(notice_);
    code_ = new PromoCodeRow(this);
    column->addWidget(code_);
    confirmed_ = new InfoRow(this);
    confirmed_->setObjectName("profile_referral_confirmed");
    column->addWidget(confirmed_);
    spend_ = new InfoRow(this);
    spend_->setObjectName("profile_referral_spend");
    column->addWidget(spend_);
    link_ = new InviteLinkRow(this);
    column->addWidget(link_);
    ProfileScreenState* held = &state_;
    // Typed text is written to the state at once, since applyPromoCode takes no argument and reads
    // the code from there. The view's input and the state's field must therefore stay in step.
    promo_ = new PromoCodeEntry([held](const QString& text) { held->setPromoCodeField(text); }, this);
    column->addWidget(promo_);
    reward_ = new NoteBox(this);
    reward_->setObjectName("profile_referral_reward");
    column->addWidget(reward_);

    const auto redraw = [this](const auto&) { retranslateNow(); };
    subscriptions_.push_back(state_.account().referralInfo().subscribe(redraw));
    subscriptions_.push_back(state_.account().profile().subscribe(redraw));
    subscriptions_.push_back(state_.payments().account().subscribe(redraw));
    subscriptions_.push_back(state_.policy().state().subscribe(redraw));
    subscriptions_.push_back(state_.promoApplying().subscribe(redraw));
    subscriptions_.push_back(state_.promoMessage().subscribe(redraw));
    // The security controller may be absent; the section then relies on the sign-in method alone
    // to tell whether Telegram is linked, as values() does.
    if (state_.securityController())
        subscriptions_.push_back(state_.securityController()->status().subscribe(redraw));
    retranslateNow();
}

ProfileReferralSection::~ProfileReferralSection() { cancelAll(subscriptions_); }

// Gathers the card's data from the stores afresh for each redraw. Either sign suffices for
// `linked`: the security status, or a sign-in through Telegram. An absent sign-in method compares
// unequal to "telegram" and so counts as not linked.
ReferralCardValues ProfileReferralSection::values() const {
    const auto& security = state_.securityController();
    const bool linked = (security && security->currentStatus().telegramLinked) ||
                        state_.account().authMethod() == std::optional<std::string>("telegram");
    return referralCardValuesOf(linked, state_.payments().account().value(), state_.account().profile().value(),
                                state_.account().referralInfo().value(), state_.telegramLinks());
}

void ProfileReferralSection::retranslate(const AppLocalizations& texts) {
    const ReferralCardValues card = values();
    ProfileScreenState* state = &state_;
    // Shared by the promo code and invite link rows, either of which can be empty independently of
    // the other.
    const QString notReady = pick(texts, {"Not ready yet", "Пока недоступно", "暂不可用", "غير متاح الآن"});
    title_->setText(pick(texts, {"Referral program", "Реферальная система", "邀请奖励", "نظام الإحالة"}));
    description_->setText(pick(texts, {"Invite friends with your link. Friends count after they subscribe to Zelvo "
                                       "News and claim the channel bonus.",
                                       "Приглашайте друзей по ссылке. В зачёт идут те, кто подпишется на Zelvo News и "
                                       "заберёт бонус за канал.",
                                       "通过链接邀请好友。好友订阅 Zelvo News 并领取频道奖励后才会计入。",
                                       "ادع الأصدقاء عبر رابطك. يتم احتسابهم بعد الاشتراك في Zelvo News والمطالبة "
                                       "بمكافأة القناة."}));

    // Only the notice depends on linking; the rows below it are filled in both cases.
    notice_->setVisible(!card.linked);
    notice_->present({pick(texts, {"Link Telegram", "Привяжите Telegram", "绑定 Telegram", "اربط Telegram"}),
                      pick(texts, {"The referral program starts working after Telegram is linked. Zelvo uses it to "
                                   "confirm your profile, channel subscription, and invited friends.",
                                   "Реферальная система заработает после привязки Telegram. Так Zelvo сможет "
                                   "подтвердить ваш профиль, подписку на канал и засчитать приглашённых друзей.",
                                   "绑定 Telegram 后邀请奖励才会生效。Zelvo 会用它确认你的资料、频道订阅以及被邀请的好友。",
                                   "سيبدأ نظام الإحالة بالعمل بعد ربط Telegram. يستخدمه Zelvo لتأكيد ملفك واشتراك "
                                   "القناة والأصدقاء المدعوين."}),
                      pick(texts, {"Link Telegram", "Привязать Telegram", "绑定 Telegram", "ربط Telegram"}),
                      [state] { spawn(state->openSecuritySheet(), "Profile.openSecuritySheet"); }});

    CopyableRowValues code{pick(texts, {"Promo code", "Промокод", "优惠码", "رمز ترويجي"}), card.code, notReady,
                           pick(texts, {"Copy promo code", "Скопировать промокод", "复制优惠码", "نسخ الرمز الترويجي"}),
                           {}};
    // The copy action exists only when there is a code to copy. The text is captured by value
    // because `card` is local to this call and the callback is used long after it returns.
    if (!card.code.isEmpty()) code.onCopy = [state, text = card.code] { state->copyPromoCode(text); };
    code_->present(std::move(code));

    confirmed_->present({ProfileIcon::users,
                         pick(texts, {"Confirmed referrals", "Подтверждённые рефералы", "已确认邀请", "إحالات مؤكدة"}),
                         referralProgressText(card.total), true, false, true});
    // A missing amount is shown as "0 ₽" here, unlike the balance, where a missing value gives the
    // dash.
    spend_->present({ProfileIcon::coin, pick(texts, {"Referral spend", "Расходы рефералов", "邀请消费", "إنفاق الإحالات"}),
                     card.spent.value_or(QStringLiteral("0")) + " ₽", false, false, true});

    CopyableRowValues link{pick(texts, {"Invite link", "Ссылка", "邀请链接", "رابط الدعوة"}),
                           inviteLinkDisplayText(card.link), notReady,
                           pick(texts, {"Copy link", "Скопировать ссылку", "复制链接", "نسخ الرابط"}), {}};
    // The row displays a form of the link prepared for reading, but the callback carries the full
    // link, so what lands on the clipboard is the complete address and not the displayed text.
    if (!card.link.isEmpty()) link.onCopy = [state, full = card.link] { state->copyReferralLink(full); };
    link_->present(std::move(link));

    // Visibility follows the version policy, and the subscription to its state updates it while
    // the page is open. This only hides the input; applyPromoCode makes its own check of the
    // feature before applying a code.
    promo_->setVisible(!state_.policy().state().value().isFeatureDisabled(ProfileScreenState::kPromoCodeFeature));
    const PromoMessage& message = state_.promoMessage().value();
    // These values are matched by position, and many neighbours are strings of the same type, so
    // swapping two of them would compile and merely show the wrong text.
    promo_->present({state_.promoApplying().value(), message.text, message.isError,
                     pick(texts, {"Apply promo code", "Применить промокод", "应用优惠码", "تطبيق رمز ترويجي"}),
                     pick(texts, {"Enter a code and the bonus will be added to your balance.",
                                  "Введите код, и бонус зачислится на баланс.", "输入代码，奖励将加入余额。",
                                  "أدخل الرمز وسيتم إضافة المكافأة إلى رصيدك."}),
                     pick(texts, {"Enter promo code", "Введите промокод", "输入优惠码", "أدخل الرمز الترويجي"}),
                     pick(texts, {"Apply", "Применить", "应用", "تطبيق"}),
                     pick(texts, {"Applying...", "Применяем...", "应用中...", "جار التطبيق..."}),
                     [state] { spawn(state->applyPromoCode(), "Profile.applyPromoCode"); }});

    // The figures 5 and +1 month are part of the translated text and not taken from the card's
    // values, so a change of the reward has to be made in all four languages.
    reward_->setText(pick(texts, {"Reward: 5 confirmed referrals give +1 month of VPN access.",
                                  "Награда: 5 подтверждённых рефералов дают +1 месяц VPN-доступа.",
                                  "奖励：5 个已确认邀请可获得 +1 个月 VPN 访问。",
                                  "المكافأة: 5 إحالات مؤكدة تمنح +1 شهر من وصول VPN."}));
}

// ---- the page -----------------------------------------------------------------------------------------

void installProfileSections(ProfileScreen& screen) {
    // All four sections share the screen's single state, which is how a purchase or refresh
    // started in one of them shows up in the others.
    ProfileScreenState& state = screen.state();
    screen.setSection(ProfileSection::balance, new ProfileBalanceSection(state));
    screen.setSection(ProfileSection::traffic, new ProfileTrafficSection(state));
    screen.setSection(ProfileSection::subscription, new ProfileSubscriptionSection(state));
    screen.setSection(ProfileSection::referral, new ProfileReferralSection(state));
}

}  // namespace zelvo
