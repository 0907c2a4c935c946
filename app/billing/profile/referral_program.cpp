/*
 * Turns account data into the texts the referral card shows. referralCardValuesOf picks the user
 * id and has referralInviteLink build the link from it; an id that is empty after trimming gives
 * an empty link. inviteLinkDisplayText and referralProgressText shape a link and a count for
 * display. The functions work from their arguments alone and keep no state.
 */
#include "app/billing/profile/referral_program.h"

#include <QUrl>

#include "engine/core/text.h"

namespace zelvo {

namespace {

// The shortened form has 24 + 3 + 10 = 37 characters, under the limit, and head and tail cannot
// overlap: a link of 39 loses 5 from its middle.
constexpr int kDisplayLimit = 38;
constexpr int kDisplayHead = 24;
constexpr int kDisplayTail = 10;
// referralProgressText writes the goal out as "/5", so the two have to change together.
constexpr std::int64_t kReferralGoal = 5;

}  // namespace

QString referralInviteLink(const std::string& userId, const TelegramLinkSettings& settings) {
    const std::string id = trimmed(userId);
    if (id.empty()) return {};
    return QString::fromStdString("https://" + settings.linkHost + "/" + settings.topUpBotHandle + "?start=ref_" + id);
}

QString inviteLinkDisplayText(const QString& link) {
    const QString clean = link.trimmed();
    if (clean.isEmpty()) return {};
    QString shown = clean;
    const QUrl url(clean, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        shown = url.host() + url.path(QUrl::FullyEncoded);
        if (url.hasQuery()) shown += "?" + url.query(QUrl::FullyEncoded);
    }
    if (shown.size() > kDisplayLimit) return shown.left(kDisplayHead) + "..." + shown.right(kDisplayTail);
    return shown;
}

QString referralProgressText(std::int64_t confirmedReferrals) {
    if (confirmedReferrals < kReferralGoal) return QString::number(confirmedReferrals) + "/5";
    return QString::number(confirmedReferrals);
}

ReferralCardValues referralCardValuesOf(bool telegramLinked, const std::optional<AccountBalance>& balance,
                                        const std::optional<usermanager::GetMeResponse>& profile,
                                        const std::optional<usermanager::GetReferralInfoResponse>& info,
                                        const TelegramLinkSettings& settings) {
    ReferralCardValues values;
    values.linked = telegramLinked;
    std::string id = balance ? trimmed(balance->userId) : std::string();
    if (id.empty() && profile) id = trimmed(profile->user_id());
    if (telegramLinked) values.link = referralInviteLink(id, settings);
    if (telegramLinked && info) values.code = QString::fromStdString(trimmed(info->referral_code()));
    if (info) {
        values.total = static_cast<std::int64_t>(info->referrals_total());
        // Information with a blank amount gives an empty text here, which is distinct from the
        // unset value of absent information.
        values.spent = QString::fromStdString(trimmed(info->referrals_spent_rub()));
    }
    return values;
}

}  // namespace zelvo
