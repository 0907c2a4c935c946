// The support card's content: what the backend's GetSupportInfo answers, or the built-in replacement.
#pragma once

#include <string>
#include <vector>

#include "engine/core/errors.h"

namespace usermanager {
class GetSupportInfoResponse;
class SupportInfoLink;
}  // namespace usermanager

namespace zelvo {

struct SupportContact {
    std::string kind;   // "email", "telegram", "telegram_support_bot" or any other kind
    std::string label;
    std::string value;  // shown and copied
    std::string url;    // opened

    static SupportContact fromLink(const usermanager::SupportInfoLink& link);
    bool operator==(const SupportContact&) const = default;
};

struct SupportInfo {
    std::string title;
    std::string description;
    std::string workingHours;
    std::vector<std::string> quickActions;  // tips, one bullet line each
    std::vector<SupportContact> contacts;   // in display order

    // Field by field; the answer's locale is not used.
    static SupportInfo fromResponse(const usermanager::GetSupportInfoResponse& response);
    // A contact whose kind, lower-cased, is "telegram_support_bot": the linked Telegram button is offered.
    bool offersTelegramSupport() const;
    bool operator==(const SupportInfo&) const = default;
};

// The support information or the Telegram support link could not be had. The text form is the
// message, or "Support info request failed" when it is empty.
class SupportRequestError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "SupportRequestException"; }
    std::string textForm() const override;
};

}  // namespace zelvo
