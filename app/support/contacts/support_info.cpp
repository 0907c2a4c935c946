/*
 * Copies the backend's answer into plain comparable structs, so the rest of the card does not
 * depend on the protobuf types, and answers the questions asked of that content.
 */
#include "app/support/contacts/support_info.h"

#include <algorithm>

#include "app/api/schema/usermanager_support.pb.h"
#include "engine/core/text.h"

namespace zelvo {

SupportContact SupportContact::fromLink(const usermanager::SupportInfoLink& link) {
    return SupportContact{link.kind(), link.label(), link.value(), link.url()};
}

// Tips and links keep the server's order; empty lists give empty vectors.
SupportInfo SupportInfo::fromResponse(const usermanager::GetSupportInfoResponse& response) {
    SupportInfo info;
    info.title = response.title();
    info.description = response.description();
    info.workingHours = response.working_hours();
    info.quickActions.assign(response.quick_actions().begin(), response.quick_actions().end());
    for (const auto& link : response.links()) info.contacts.push_back(SupportContact::fromLink(link));
    return info;
}

bool SupportInfo::offersTelegramSupport() const {
    // The whole kind must match apart from ASCII case: "Telegram_Support_Bot" counts, plain
    // "telegram" does not.
    return std::any_of(contacts.begin(), contacts.end(),
                       [](const SupportContact& c) { return toLowerAscii(c.kind) == "telegram_support_bot"; });
}

std::string SupportRequestError::textForm() const {
    return message().empty() ? std::string("Support info request failed") : message();
}

}  // namespace zelvo
