// The referral program as the profile's referral card shows it: the invite link (it carries the
// user's id, never the referral code), its shortened display form, the progress toward the reward,
// and the card's values from the account, the balance account and the Telegram link.
//
//   referralInviteLink(" 42 ", {t.me, zelvo_topup_bot})  -> "https://t.me/zelvo_topup_bot?start=ref_42"
//   inviteLinkDisplayText("https://t.me/bot?start=ref_1") -> "t.me/bot?start=ref_1"
//   a display form of 39 characters or more              -> its first 24, "...", its last 10
//   referralProgressText(4) -> "4/5", (5) -> "5", (12) -> "12"
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/api/facades/payment_values.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_billing.pb.h"
#include "app/billing/payment_sheet/payment_links.h"

namespace zelvo {

// https://<linkHost>/<topUpBotHandle>?start=ref_<id>; empty for an id that is empty once trimmed.
QString referralInviteLink(const std::string& userId, const TelegramLinkSettings& settings);
// The link without its scheme (host, path, and "?" and the query when there is one) when it parses
// with a host, else the trimmed link; longer than 38 characters: the first 24, "..." and the last 10.
QString inviteLinkDisplayText(const QString& link);
// Below 5: the number and "/5"; from 5 on: the number alone.
QString referralProgressText(std::int64_t confirmedReferrals);

// What the referral card shows.
struct ReferralCardValues {
    bool linked = false;
    QString link;                  // empty unless linked and a user id is known
    QString code;                  // empty unless linked and the referral information has one
    std::int64_t total = 0;        // confirmed referrals
    std::optional<QString> spent;  // the referrals' spend in rubles; none without referral information

    bool operator==(const ReferralCardValues&) const = default;
};

// The user id is the balance account's, trimmed, else the profile's.
ReferralCardValues referralCardValuesOf(bool telegramLinked, const std::optional<AccountBalance>& balance,
                                        const std::optional<usermanager::GetMeResponse>& profile,
                                        const std::optional<usermanager::GetReferralInfoResponse>& info,
                                        const TelegramLinkSettings& settings);

}  // namespace zelvo
