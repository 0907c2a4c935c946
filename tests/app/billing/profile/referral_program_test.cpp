// The referral card's values: the invite link (the user's id, never the code), its shortened display
// form, the progress toward the reward, and what stays hidden until Telegram is linked.
#include <gtest/gtest.h>

#include "app/billing/profile/referral_program.h"

namespace zelvo {
namespace {

// Blanks around the id are cut before the link is built, so " 42 " ends as ref_42. An id made of
// blanks alone gives an empty string instead of a link ending in a bare "ref_", even though host
// and bot are set.
TEST(ReferralProgramTest, TheInviteLinkCarriesTheTrimmedUserId) {
    TelegramLinkSettings settings;
    settings.linkHost = "t.me";
    settings.topUpBotHandle = "zelvo_topup_bot";
    EXPECT_EQ(referralInviteLink(" 42 ", settings), "https://t.me/zelvo_topup_bot?start=ref_42");
    EXPECT_EQ(referralInviteLink("  ", settings), "");
}

TEST(ReferralProgramTest, TheDisplayFormDropsTheSchemeAndShortensLongLinks) {
    struct Case {
        QString link;
        QString shown;
    };
    // The length is judged after the outer spaces and the scheme are gone. A shortened link has 24
    // + 3 + 10 = 37 characters, so the cut form is still shorter than the longest link shown
    // whole.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" https://t.me/bot?start=ref_1 ", "t.me/bot?start=ref_1"},
        {"https://t.me/bot", "t.me/bot"},
        // 38 characters without the scheme: whole.
        {"https://t.me/zelvo_topup_bot?start=ref_12", "t.me/zelvo_topup_bot?start=ref_12"},
        {"https://t.me/zelvo_topup_bot?start=ref_1234567", "t.me/zelvo_topup_bot?start=ref_1234567"},
        // 39 characters: the first 24, "..." and the last 10.
        {"https://t.me/zelvo_topup_bot?start=ref_12345678", "t.me/zelvo_topup_bot?sta...f_12345678"},
        {"https://t.me/zelvo_topup_bot?start=ref_demo-user-1", "t.me/zelvo_topup_bot?sta...emo-user-1"},
        // Not a link with a host: shown as written.
        {"t.me/zelvo_topup_bot", "t.me/zelvo_topup_bot"},
    };
    // The link is streamed into the failure text because the rows share one line, and EXPECT lets
    // the later rows run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(inviteLinkDisplayText(c.link), c.shown) << c.link.toStdString();
    // Pins the length of the boundary row above. If the sample text were edited, that row could
    // stop testing the limit without failing.
    EXPECT_EQ(QString("t.me/zelvo_topup_bot?start=ref_1234567").size(), 38);
}

TEST(ReferralProgramTest, ProgressCountsToFiveThenShowsTheNumber) {
    // Five is the turning point: 4 still reads as a share of the goal, "4/5", while 5 and 12
    // appear as bare counts, so "12/5" cannot show up.
    const std::pair<std::int64_t, QString> cases[] = {{0, "0/5"}, {4, "4/5"}, {5, "5"}, {12, "12"}};
    for (const auto& [count, text] : cases) EXPECT_EQ(referralProgressText(count), text);
}

TEST(ReferralProgramTest, TheCardHidesTheLinkAndCodeUntilTelegramIsLinked) {
    const TelegramLinkSettings settings;
    usermanager::GetReferralInfoResponse info;
    info.set_referral_code(" DEMO2026 ");
    info.set_referrals_total(3);
    info.set_referrals_spent_rub(" 200.00 ");
    usermanager::GetMeResponse profile;
    profile.set_user_id("from-profile");
    // A blank id in the balance counts as no id. With withId the balance's own id wins over the
    // profile's; with this one the profile's is used.
    const AccountBalance withoutId{"  ", "acc", "10"};
    const AccountBalance withId{" from-balance ", "acc", "10"};

    // The inputs hold both an id and a code, so the empty fields come from the false flag and not
    // from missing data. The totals are not hidden.
    const auto hidden = referralCardValuesOf(false, withId, profile, info, settings);
    EXPECT_FALSE(hidden.linked);
    EXPECT_TRUE(hidden.link.isEmpty());
    EXPECT_TRUE(hidden.code.isEmpty());
    EXPECT_EQ(hidden.total, 3);
    EXPECT_EQ(hidden.spent, QString("200.00"));

    const auto linked = referralCardValuesOf(true, withId, profile, info, settings);
    EXPECT_EQ(linked.link, referralInviteLink("from-balance", settings));
    EXPECT_EQ(linked.code, "DEMO2026");
    EXPECT_EQ(referralCardValuesOf(true, withoutId, profile, info, settings).link,
              referralInviteLink("from-profile", settings));
    EXPECT_EQ(referralCardValuesOf(true, std::nullopt, profile, info, settings).link,
              referralInviteLink("from-profile", settings));

    // Being linked with nothing loaded yet is a valid state. The count falls back to 0, but the
    // spent amount stays nullopt, which keeps "unknown" apart from a real zero.
    const auto withoutInfo = referralCardValuesOf(true, std::nullopt, std::nullopt, std::nullopt, settings);
    EXPECT_TRUE(withoutInfo.link.isEmpty());
    EXPECT_TRUE(withoutInfo.code.isEmpty());
    EXPECT_EQ(withoutInfo.total, 0);
    EXPECT_EQ(withoutInfo.spent, std::nullopt);
}

}  // namespace
}  // namespace zelvo
