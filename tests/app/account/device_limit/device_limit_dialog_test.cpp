// The device-limit dialog over a real window, offscreen, driven by mouse clicks, with the account
// store against the fake backend over TLS: a refused sign-in opens it, the chosen device is sent and
// the sign-in goes on; Cancel and a failed removal; the texts in Arabic.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/account/device_limit/device_limit_dialog.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/text_direction.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;

// Opens the device-limit dialog over a shown window and checks both what it displays and what the
// store does with the answer. A test sets the language, has a sign-in refused so that the store
// holds a pending step, then asks for that step to be resolved and keeps the returned task. Clicks
// act on the dialog while the task is pending; its result is true when the sign-in went on and
// false when it did not.
class DeviceLimitDialogTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        page = new QWidget(window.get());
        new QVBoxLayout(window.get());
        window->layout()->addWidget(page);
        window->resize(800, 600);
        window->show();
        // The tests rely on real visibility and mouse positions, so the window must be on screen
        // before a dialog is opened over it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes before the base fixture, since a dialog left open by a failed test still
    // refers to the store.
    void TearDown() override {
        window.reset();
        AuthFixture::TearDown();
    }
    // Texts and direction are set separately: providing the localizations gives the strings, and
    // only the second call mirrors the layout. Tests call this before the dialog is opened.
    void setLanguage(AppLanguage language) {
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
    }
    // The refusal is queued before the sign-in is sent. The sign-in then ends with false, and the
    // store keeps the pending step that the dialog needs.
    void refuseAtTheLimit() {
        answerSignIn(testing::deviceLimitAnswer());
        ASSERT_FALSE(runTask(store->signInWithEmailCode("1", "a@b.test")));
        ASSERT_TRUE(store->pendingDeviceLimit().value().has_value());
    }
    DeviceLimitDialogView* dialog() const { return window->findChild<DeviceLimitDialogView*>(); }
    QRadioButton* row(const char* deviceId) const {
        return dialog()->findChild<QRadioButton*>(QString("device:") + deviceId);
    }
    QPushButton* button(const char* name) const { return dialog()->findChild<QPushButton*>(name); }
    // Clicks near the left edge, where a left-to-right radio button has its indicator. The middle
    // of a wide row can lie outside the area a radio button reacts to.
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2)); }

    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
};

TEST_F(DeviceLimitDialogTest, ChosenDeviceIsRemovedAndTheSignInGoesOn) {
    setLanguage(AppLanguage::en);
    refuseAtTheLimit();
    // The task is held rather than awaited, because it ends only after the dialog has been
    // answered. Waiting for it here would block the clicks below.
    auto showing = resolvePendingDeviceLimit(page, *store);
    ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));

    EXPECT_EQ(dialog()->findChild<QLabel*>("title")->text(), "Device limit reached");
    EXPECT_EQ(dialog()->findChild<QLabel*>("explanation")->text(),
              "This account includes 2 devices. Remove one old device to continue on this one.");
    ASSERT_EQ(dialog()->findChildren<QRadioButton*>().size(), 2) << "this device is not offered";
    EXPECT_EQ(row("device-old")->text(), "Old laptop");
    EXPECT_EQ(row("device-unnamed")->text(), "Unknown device");
    EXPECT_FALSE(button("confirm")->isEnabled());

    // A click on the scrim outside the dialog does not close it.
    QTest::mouseClick(dialog()->window(), Qt::LeftButton, {}, QPoint(4, 4));
    // Nothing signals that a dialog stayed open, so a short wait gives a wrong close the time to
    // happen.
    QTest::qWait(50);
    ASSERT_TRUE(dialog() && dialog()->isVisible());

    click(row("device-old"));
    ASSERT_TRUE(button("confirm")->isEnabled());
    // Both answers are queued before the click: the first completes the sign-in, the second serves
    // the account snapshot the store then asks for. They name the same user.
    auto resolved = testing::signedInAnswer("access-1", "refresh-1", "user-1");
    answerResolve(resolved);
    answerSnapshot("user-1");
    click(button("confirm"));

    EXPECT_TRUE(runTask(std::move(showing)));
    const auto calls = backend.callsTo(kUserManager, "ResolveDeviceLimit");
    ASSERT_EQ(calls.size(), 1u);
    usermanager::ResolveDeviceLimitRequest sent;
    ASSERT_TRUE(sent.ParseFromString(calls[0].requestBytes));
    EXPECT_EQ(sent.remove_device_id(), "device-old");
    EXPECT_EQ(sent.device_limit_ticket(), "ticket-1");
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->pendingDeviceLimit().value(), std::nullopt);
    // The task can finish before the dialog widget is destroyed, so its disappearance is waited
    // for.
    EXPECT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
}

TEST_F(DeviceLimitDialogTest, FailedRemovalShowsItsTextAndCancelKeepsTheStep) {
    setLanguage(AppLanguage::en);
    refuseAtTheLimit();
    auto showing = resolvePendingDeviceLimit(page, *store);
    ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));
    click(row("device-unnamed"));
    answerResolve(testing::refusedAnswer("device_limit_ticket_invalid"));
    click(button("confirm"));

    // The label exists but is hidden until a removal fails, so it can be looked up first and then
    // watched for becoming visible.
    auto* error = dialog()->findChild<QLabel*>("error");
    ASSERT_TRUE(spinUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), "Could not update devices. Try again.");
    EXPECT_TRUE(button("confirm")->isEnabled()) << "not busy any more, the choice stays";
    EXPECT_TRUE(button("cancel")->isEnabled());

    click(button("cancel"));
    EXPECT_FALSE(runTask(std::move(showing)));
    EXPECT_TRUE(store->pendingDeviceLimit().value().has_value()) << "cancelling leaves the step pending";

    // Nothing pending: no dialog at all.
    store->resetAccountData();
    EXPECT_FALSE(runTask(resolvePendingDeviceLimit(page, *store)));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(DeviceLimitDialogTest, ArabicTextsReadRightToLeft) {
    setLanguage(AppLanguage::ar);
    refuseAtTheLimit();
    auto showing = resolvePendingDeviceLimit(page, *store);
    ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));
    EXPECT_EQ(dialog()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dialog()->findChild<QLabel*>("title")->text(), QString::fromUtf8("تم بلوغ حد الأجهزة"));
    EXPECT_EQ(button("cancel")->text(), QString::fromUtf8("إلغاء"));
    EXPECT_EQ(row("device-unnamed")->text(), QString::fromUtf8("جهاز غير معروف"));
    // Answering the dialog lets the task finish before the window is destroyed.
    click(button("cancel"));
    EXPECT_FALSE(runTask(std::move(showing)));
}

}  // namespace
}  // namespace zelvo
