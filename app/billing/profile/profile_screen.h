// The profile page: one scrolling column (centred, at most 900 wide) with a header on a red gradient
// (back, "Profile", refresh, sign-out; the account picture, the name and the subscription status with "Buy")
// and the body's sections in order: balance, traffic (only with traffic information), subscription,
// app updates, referral, security, and the payments store's error line.
//
// The balance, traffic, subscription and referral sections are slots (ProfileSection): a card that
// stays hidden until setSection puts its section there (installProfileSections in profile_sections.h
// puts the real ones). The refresh button, and the page shown again after it was hidden, run a full
// refresh of the page. Object names tests find: "profile_back_button", "profile_refresh_button",
// "profile_sign_out_button",
// "profile_name", "profile_status", "profile_buy_button", "profile_open_security_button",
// "profile_security_telegram", "profile_security_email", "profile_security_password", "profile_error",
// and each slot by ProfileScreen::sectionName.
#pragma once

#include <QCoro/QCoroTask>

#include <array>
#include <memory>
#include <vector>

#include "app/billing/profile/profile_screen_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"
#include "engine/ui/page.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

class AppUpdatesCard;
class ShimmerSweep;

enum class ProfileSection { balance, traffic, subscription, referral };

// A rounded card of the body.
class ProfileCard : public QWidget {
    Q_OBJECT
public:
    explicit ProfileCard(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

class ProfileScreen : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 900;
    static constexpr int kPictureSize = 80;

    // `animate` false leaves the Buy button's light sweep out (pictures and tests).
    ProfileScreen(std::unique_ptr<ProfileScreenState> state, bool animate = true, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    ProfileScreenState& state() { return *state_; }
    static const char* sectionName(ProfileSection section);
    // Puts `widget` in the section's slot in place of what was there (the page owns it). The traffic
    // slot is shown only while the account's traffic plan has traffic information.
    void setSection(ProfileSection section, QWidget* widget);
    QWidget* section(ProfileSection section) const;
    AppUpdatesCard* updatesCard() const { return updates_; }

signals:
    void backRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;
    void showEvent(QShowEvent* event) override;

private:
    void redrawHeader();
    void redrawSecurity();
    void redrawError();
    void redrawTraffic();
    void showNotice();

    std::unique_ptr<ProfileScreenState> state_;
    bool animate_;
    QPushButton* back_;
    QPushButton* refresh_;
    QPushButton* signOut_;
    QLabel* title_;
    QLabel* name_;
    QLabel* status_;
    QPushButton* buy_;
    std::array<ProfileCard*, 4> slots_{};
    std::array<QWidget*, 4> sections_{};
    AppUpdatesCard* updates_;
    QLabel* securityTitle_;
    QPushButton* openSecurity_;
    std::array<QLabel*, 3> securityLabels_{};
    std::array<QLabel*, 3> securityValues_{};
    QLabel* error_;
    std::uint64_t lastNotice_ = 0;
    bool retranslated_ = false;
    bool shownBefore_ = false;
    std::vector<Subscription> subscriptions_;
};

// The screen as a page of a navigator: its back button pops the page.
class ProfilePage : public Page {
    Q_OBJECT
public:
    explicit ProfilePage(std::unique_ptr<ProfileScreenState> state, bool animate = true, QWidget* parent = nullptr);
    ProfileScreen& screen() { return *screen_; }
    void close();

private:
    ProfileScreen* screen_;
};

}  // namespace zelvo
