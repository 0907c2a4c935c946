// The profile's billing and referral sections, bound to the screen's state: each listens only to the
// values it shows and redraws when one of them changes (or the language does), and runs the state's
// actions. installProfileSections puts the four into their slots of the page.
//
//   ProfileBalanceSection       the BalanceCard of the payments store's balance account ("—" until it
//                               is loaded): "History" opens the transaction history, "Top up account"
//                               the payment sheet without a plan.
//   ProfileTrafficSection       the TrafficSection of the account's traffic plan: the auto top-up switch
//                               and each package's "Buy" (which opens the package's payment sheet).
//   ProfileSubscriptionSection  "Subscription" with its status chip, the plan, its price and the end
//                               date; while the subscription is active also the auto-renewal switch
//                               (disabled until the flag is known) and "Renew subscription" (the
//                               plans sheet).
//   ProfileReferralSection      the referral program: the Telegram notice while not linked, the promo
//                               code and the invite link to copy (only when linked), the confirmed
//                               referrals and their spend, the promo-code entry (unless the version
//                               policy turned promo codes off) and the reward rule.
#pragma once

#include <vector>

#include "app/billing/profile/referral_program.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"

class QLabel;
class QPushButton;

namespace zelvo {

class BalanceCard;
class InfoRow;
class InviteLinkRow;
class NoteBox;
class ProfileScreen;
class ProfileScreenState;
class PromoCodeEntry;
class PromoCodeRow;
class SettingSwitchRow;
class SubscriptionStatusChip;
class TelegramLinkNotice;
class TrafficSection;

// A section draws itself whenever it is shown: it may have been made before the page was under the
// frame whose texts it uses.
class ProfileSectionView : public ScreenView {
    Q_OBJECT
public:
    using ScreenView::ScreenView;

protected:
    void showEvent(QShowEvent* event) override;
};

class ProfileBalanceSection : public ProfileSectionView {
    Q_OBJECT
public:
    explicit ProfileBalanceSection(ProfileScreenState& state, QWidget* parent = nullptr);
    ~ProfileBalanceSection() override;
    BalanceCard* card() const { return card_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    ProfileScreenState& state_;
    BalanceCard* card_;
    std::vector<Subscription> subscriptions_;
};

class ProfileTrafficSection : public ProfileSectionView {
    Q_OBJECT
public:
    explicit ProfileTrafficSection(ProfileScreenState& state, QWidget* parent = nullptr);
    ~ProfileTrafficSection() override;
    TrafficSection* section() const { return section_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void redraw();

    ProfileScreenState& state_;
    TrafficSection* section_;
    std::vector<Subscription> subscriptions_;
};

class ProfileSubscriptionSection : public ProfileSectionView {
    Q_OBJECT
public:
    explicit ProfileSubscriptionSection(ProfileScreenState& state, QWidget* parent = nullptr);
    ~ProfileSubscriptionSection() override;
    SubscriptionStatusChip* chip() const { return chip_; }
    InfoRow* planRow() const { return plan_; }
    InfoRow* priceRow() const { return price_; }
    InfoRow* validUntilRow() const { return validUntil_; }
    SettingSwitchRow* autoRenewRow() const { return autoRenew_; }
    QPushButton* renewButton() const { return renew_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    ProfileScreenState& state_;
    QLabel* title_;
    SubscriptionStatusChip* chip_;
    InfoRow* plan_;
    InfoRow* price_;
    InfoRow* validUntil_;
    SettingSwitchRow* autoRenew_;
    QPushButton* renew_;
    std::vector<Subscription> subscriptions_;
};

class ProfileReferralSection : public ProfileSectionView {
    Q_OBJECT
public:
    explicit ProfileReferralSection(ProfileScreenState& state, QWidget* parent = nullptr);
    ~ProfileReferralSection() override;
    // The values the card shows now.
    ReferralCardValues values() const;
    TelegramLinkNotice* telegramNotice() const { return notice_; }
    PromoCodeRow* codeRow() const { return code_; }
    InviteLinkRow* linkRow() const { return link_; }
    InfoRow* confirmedRow() const { return confirmed_; }
    InfoRow* spendRow() const { return spend_; }
    PromoCodeEntry* promoEntry() const { return promo_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    ProfileScreenState& state_;
    QLabel* title_;
    QLabel* description_;
    TelegramLinkNotice* notice_;
    PromoCodeRow* code_;
    InfoRow* confirmed_;
    InfoRow* spend_;
    InviteLinkRow* link_;
    PromoCodeEntry* promo_;
    NoteBox* reward_;
    std::vector<Subscription> subscriptions_;
};

// Puts the four sections into the page's slots.
void installProfileSections(ProfileScreen& screen);

}  // namespace zelvo
