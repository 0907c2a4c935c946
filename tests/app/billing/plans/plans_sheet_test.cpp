// The plans sheet: how a plan is offered (price, duration, per-week price, features, traffic line) in
// the four languages, and the sheet driven by real clicks: a plan chosen once however often it is
// pressed (the sheet closing first), the bonus claim or the Telegram linking, and the plan area
// following the opener's values.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/billing/plans/plan_offer.h"
#include "app/billing/plans/ui/plans_sheet.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::spinUntil;

// The plan's name is left empty, so a title shown for one of these plans has to come from its id.
// The defaults describe a plan with no mode, no included traffic, no billing and no description.
SubscriptionPlan plan(std::string id, std::int64_t price, int days, std::string mode = "", std::int64_t gb = 0,
                      bool billable = false, std::string description = "") {
    SubscriptionPlan p;
    p.id = std::move(id);
    p.price = price;
    p.durationDays = days;
    p.planMode = std::move(mode);
    p.includedTrafficGb = gb;
    p.billable = billable;
    p.description = std::move(description);
    return p;
}

const AppLocalizations& texts(AppLanguage language) { return lookupAppLocalizations(language); }

TEST(PlanOfferTest, PricePerWeekHasTwoDecimalsWithAPointAndFallsBackToThePrice) {
    struct Case {
        std::int64_t price;
        int days;
        double week;
        const char* en;
    };
    // The weekly price is price * 7 / days, rounded to two decimals: 299 * 7 / 30 = 69.766...,
    // which gives 69.77, and 150 for one day gives 1050. With zero or negative days there is
    // nothing to divide by, and the price itself is returned.
    const Case cases[] = {
        {299, 30, 69.77, "~69.77 ₽/week"},
        {299, 7, 299.0, "~299.00 ₽/week"},
        {990, 365, 18.99, "~18.99 ₽/week"},
        {150, 1, 1050.0, "~1050.00 ₽/week"},
        {100, 0, 100.0, "~100.00 ₽/week"},
        {100, -5, 100.0, "~100.00 ₽/week"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.price) + " for " + std::to_string(c.days));
        // The number itself must be rounded, not just its text: an unrounded 69.7666 would fail
        // this comparison with 69.77.
        EXPECT_DOUBLE_EQ(perWeekPrice(c.price, c.days), c.week);
        EXPECT_EQ(perWeekPriceText(texts(AppLanguage::en), c.price, c.days), QString::fromUtf8(c.en));
    }
    EXPECT_EQ(perWeekPriceText(texts(AppLanguage::ru), 299, 30), QString::fromUtf8("~69.77 ₽/нед"));
    EXPECT_EQ(perWeekPriceText(texts(AppLanguage::ar), 299, 30), QString::fromUtf8("~69.77 ₽/أسبوع"));
    // The price is a plain integer, never grouped.
    EXPECT_EQ(planPriceText(12990), QString::fromUtf8("12990 ₽"));
}

TEST(PlanOfferTest, DurationAndFirstFeatureInEachLanguageWithoutASingular) {
    struct Case {
        AppLanguage language;
        const char* duration;
        const char* access;
    };
    // One day is the telling input, since English would need "1 day" if a singular form existed.
    // The texts put the number into one fixed pattern for each language.
    const Case cases[] = {
        {AppLanguage::en, "for 1 days", "Access for 1 days"},
        {AppLanguage::ru, "за 1 дн", "Доступ на 1 дн"},
        {AppLanguage::zh, "1 天", "1 天 访问权限"},
        {AppLanguage::ar, "لمدة 1 أيام", "وصول لمدة 1 أيام"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(languageCode(c.language));
        EXPECT_EQ(planDurationText(texts(c.language), 1), QString::fromUtf8(c.duration));
        EXPECT_EQ(planAccessFeature(texts(c.language), plan("p", 100, 1)), QString::fromUtf8(c.access));
    }
    // A description on the plan takes the place of the "Access for 30 days" line.
    EXPECT_EQ(planAccessFeature(texts(AppLanguage::en), plan("p", 100, 30, "", 0, false, "Fast servers")), "Fast servers");
}

TEST(PlanOfferTest, TrafficLineByPackageModeAndBilling) {
    const QString package = "Built-in traffic package: 50 GB Zelvo 5G";
    const QString metered = "Zelvo 5G: no built-in traffic package included";
    const QString free = "Standard and Gaming modes: traffic is not charged";
    struct Case {
        const char* name;
        SubscriptionPlan plan;
        bool zelvo5G;
        QString line;
    };
    // Included traffic is looked at first, so 50 GB gives the package line even in STANDARD mode
    // and makes the plan count as 5G. Without it, either the ZELVO_5G mode, trimmed and compared
    // without case, or the billable flag gives the metered line. The free line is left for plans
    // with none of the three.
    const Case cases[] = {
        {"included traffic", plan("a", 100, 30, "STANDARD", 50), true, package},
        {"5G mode, nothing included, not billable", plan("b", 100, 30, "ZELVO_5G"), true, metered},
        {"5G mode spaced and lower-cased", plan("c", 100, 30, "  zelvo_5g "), true, metered},
        {"billable in another mode", plan("d", 100, 30, "GAMING", 0, true), true, metered},
        {"another mode, not billable", plan("e", 100, 30, "GAMING"), false, free},
        {"no mode at all", plan("f", 100, 30), false, free},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isZelvo5GPlan(c.plan), c.zelvo5G);
        EXPECT_EQ(planTrafficSummary(texts(AppLanguage::en), c.plan), c.line);
    }
    // The mode is empty here, so the included 50 GB alone brings the package line. The amount and
    // the product name stay in Latin script within the Arabic text.
    EXPECT_EQ(planTrafficSummary(texts(AppLanguage::ar), plan("a", 100, 30, "", 50)),
              QString::fromUtf8("باقة بيانات مدمجة: 50 GB Zelvo 5G"));
}

// Holds a shown window, the values an opener would supply, and actions that write their names into
// `calls`. Choosing a plan and claiming the bonus then wait on completers, so a test can look at
// the sheet while the work is still running and decide when it ends.
class PlansSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        // open() adds the sheet through window->layout(), so the window must have a layout by
        // then.
        new QVBoxLayout(window.get());
        AppLocalizations::provide(window.get(), AppLanguage::en);
        window->resize(500, 820);
        window->show();
        // The three flags after the plans are loading, Telegram linked and bonus already received,
        // in that order. The start is therefore a loaded list with the bonus still on offer to an
        // unlinked user.
        values = std::make_shared<Observable<PlansSheetValues>>(
            PlansSheetValues{{plan("sub-month", 299, 30, "ZELVO_5G"), plan("sub-year", 1990, 365)}, false, false, false});
        actions.onClose = [this] { calls.push_back("close"); };
        // The call is recorded before the wait, so a test sees the choice while it is still being
        // processed. The plan is a by-value parameter and so lives in the coroutine's own frame.
        actions.onSelectPlan = [this](SubscriptionPlan chosen) -> QCoro::Task<> {
            calls.push_back("select:" + chosen.id);
            auto waiting = selected.future();
            co_await std::move(waiting);
        };
        // The answer given to `claimed` becomes the result of the claim: true for granted, false
        // for refused.
        actions.onClaimBonus = [this]() -> QCoro::Task<bool> {
            calls.push_back("claim");
            auto waiting = claimed.future();
            co_return co_await std::move(waiting);
        };
        actions.onLinkTelegram = [this]() -> QCoro::Task<> {
            calls.push_back("link");
            co_return;
        };
        actions.openNewsChannel = [this] { calls.push_back("channel"); };
    }
    void TearDown() override {
        // Actions still waiting are finished first, so their coroutines can run to the end while
        // the window exists. The isDone() checks leave alone a completer that the test has already
        // completed.
        if (!selected.isDone()) selected.setValue();
        if (!claimed.isDone()) claimed.setValue(false);
        drainEvents();
        // Members are destroyed in reverse order, which would leave the window alive after the
        // completers and `calls` its sheet depends on. It is therefore destroyed here, and the
        // drain after it handles events still queued.
        window.reset();
        drainEvents();
    }

    PlansSheet* open() {
        // The window owns the sheet as its parent, so the returned pointer is valid until the
        // sheet is deleted or the window goes.
        auto* sheet = new PlansSheet(values, actions, false, window.get());
        window->layout()->addWidget(sheet);
        drainEvents();
        return sheet;
    }
    static QPushButton* planButton(PlansSheet* sheet, int index) { return sheet->cards().at(index)->button(); }

    std::unique_ptr<QWidget> window;
    PlansSheetSource values;
    PlansSheetActions actions;
    std::vector<std::string> calls;
    Completer<void> selected;
    Completer<bool> claimed;
};

TEST_F(PlansSheetTest, CardsShowTheOfferAndTheirButtonsAreNamedByTitle) {
    PlansSheet* sheet = open();
    // This stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(sheet->cards().size(), 2);
    PlanCard* month = sheet->cards().at(0);
    EXPECT_EQ(month->titleText(), "1 month");
    EXPECT_EQ(month->priceText(), QString::fromUtf8("299 ₽"));
    EXPECT_EQ(month->durationText(), "for 30 days");
    EXPECT_EQ(month->perWeekText(), QString::fromUtf8("~69.77 ₽/week"));
    EXPECT_EQ(month->featureTexts(), QStringList({"Access for 30 days", "Zelvo 5G: no built-in traffic package included"}));
    // The object name is built from the title shown, not from the plan's id "sub-month", so a
    // lookup by name has to use the displayed text.
    EXPECT_EQ(month->button()->objectName(), "upgrade_buy_1 month");
    EXPECT_EQ(month->button()->text(), "Choose plan");
    EXPECT_EQ(sheet->subtitleText(), "Connect without limits and get 3 days free");
    // isVisibleTo() asks about visibility relative to the sheet, so the answer does not depend on
    // whether the windows above it are shown.
    EXPECT_TRUE(sheet->bonusCard()->isVisibleTo(sheet));
}

TEST_F(PlansSheetTest, APlanPressedTwiceClosesTheSheetFirstAndIsChosenOnce) {
    PlansSheet* sheet = open();
    // The three clicks come while the first choice is still waiting on `selected`. The second
    // repeats the same plan and the third tries another one; both must be ignored.
    QTest::mouseClick(planButton(sheet, 1), Qt::LeftButton);
    QTest::mouseClick(planButton(sheet, 1), Qt::LeftButton);
    QTest::mouseClick(planButton(sheet, 0), Qt::LeftButton);
    drainEvents();
    // "close" has to stand before the selection. The fixture's onClose only records the call, so
    // the sheet is still there for the checks that follow.
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "select:sub-year"}));
    // The whole list is locked while one choice is processed, including the card that was never
    // the first choice.
    for (PlanCard* card : sheet->cards()) {
        EXPECT_FALSE(card->button()->isEnabled());
        EXPECT_EQ(card->button()->text(), "Processing...");
    }
    // Finishing the action unlocks the buttons. The waiting coroutine may resume through the event
    // loop, so the test spins instead of checking at once.
    selected.setValue();
    ASSERT_TRUE(spinUntil([&] { return planButton(sheet, 0)->isEnabled(); }));
    EXPECT_EQ(planButton(sheet, 0)->text(), "Choose plan");
}

TEST_F(PlansSheetTest, ClaimingLinksTelegramFirstOrClaimsAndHidesTheCardOnSuccess) {
    struct Case {
        const char* name;
        bool linked;
        std::optional<bool> answer;  // none: no claim is made
        std::vector<std::string> calls;
        bool cardAfter;
    };
    // An unlinked user's click only starts the linking and leaves the card in place. A linked
    // user's click claims, and the card goes only when the answer is true.
    const Case cases[] = {
        {"not linked: only the linking", false, std::nullopt, {"link"}, true},
        {"claim refused", true, false, {"claim"}, true},
        {"claim granted or already issued", true, true, {"claim"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // A completer serves one answer, so the next case needs a new one; the fixture's action
        // reads the member at the time of the click.
        claimed = Completer<bool>();
        // The plans are carried over and only the linked flag changes, before the sheet is built,
        // so the claim button starts with the right text.
        values->set(PlansSheetValues{values->value().plans, false, c.linked, false});
        PlansSheet* sheet = open();
        QPushButton* claim = sheet->bonusCard()->claimButton();
        EXPECT_EQ(claim->text(), c.linked ? "Get 3 free days" : "Link Telegram");
        QTest::mouseClick(claim, Qt::LeftButton);
        if (c.linked) QTest::mouseClick(claim, Qt::LeftButton);  // refused while the first claim runs
        drainEvents();
        if (c.answer) {
            EXPECT_FALSE(claim->isEnabled());
            claimed.setValue(*c.answer);
            // The two answers end differently: a refusal enables the button again, a grant hides
            // the card. Waiting for either covers both cases.
            ASSERT_TRUE(spinUntil([&] { return claim->isEnabled() || !sheet->bonusCard()->isVisibleTo(sheet); }));
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(sheet->bonusCard()->isVisibleTo(sheet), c.cardAfter);
        EXPECT_EQ(sheet->subtitleText(), c.cardAfter ? "Connect without limits and get 3 days free"
                                                     : "Choose a plan to continue access");
        // The sheet leaves the window here, so the next case's clicks and lookups meet a single
        // sheet.
        delete sheet;
    }
}

TEST_F(PlansSheetTest, ThePlanAreaAndTheBonusFollowTheOpenersValues) {
    // An empty list alone does not mean failure: with the loading flag set the area shows
    // "loading", and only when that flag drops does it become "missing".
    values->set(PlansSheetValues{{}, true, true, false});
    PlansSheet* sheet = open();
    EXPECT_EQ(sheet->shownArea(), "loading");
    values->set(PlansSheetValues{{}, false, true, false});
    EXPECT_EQ(sheet->shownArea(), "missing");
    EXPECT_EQ(sheet->findChild<QLabel*>("plans_missing")->text(), "Could not load plans. Try again.");
    // No events are drained between set() and the checks, so the sheet has to follow the new value
    // at once.
    values->set(PlansSheetValues{{plan("sub-week", 99, 7)}, false, true, true});
    EXPECT_EQ(sheet->shownArea(), "plans");
    ASSERT_EQ(sheet->cards().size(), 1);
    EXPECT_EQ(sheet->cards().at(0)->titleText(), "1 week");
    // The bonus already received: no card, the plain subtitle.
    EXPECT_FALSE(sheet->bonusCard()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->subtitleText(), "Choose a plan to continue access");
    // The button reports through onClose alone; taking the sheet away is left to its opener.
    QTest::mouseClick(sheet->findChild<QToolButton*>("plans_close"), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"close"}));
}

}  // namespace
}  // namespace zelvo
