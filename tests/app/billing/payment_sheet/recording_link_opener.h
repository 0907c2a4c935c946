// A link opener that records what it was asked to open ("in-app <link>" / "external <link>") and
// answers from a script: by default every link opens; `refuse` makes a mode answer false, `fail`
// makes a mode throw.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/billing/payment_sheet/payment_links.h"
#include "engine/core/errors.h"

namespace zelvo::testing {

struct RecordingLinkOpener {
    std::vector<std::string> opened;
    std::set<LinkOpenMode> refuse;
    std::set<LinkOpenMode> fail;
    // Only links of these schemes open externally ("tg" left out: the messenger is not installed).
    std::set<std::string> externalSchemes = {"https", "http", "tg"};

    static PaymentLinkOpener over(std::shared_ptr<RecordingLinkOpener> self) {
        return [self](std::string uri, LinkOpenMode mode) -> QCoro::Task<bool> {
            const bool inApp = mode == LinkOpenMode::inAppView;
            self->opened.push_back(std::string(inApp ? "in-app " : "external ") + uri);
            if (self->fail.count(mode)) throw PlatformError("open_failed", "the opener failed");
            if (self->refuse.count(mode)) co_return false;
            if (!inApp && !self->externalSchemes.count(uri.substr(0, uri.find(':')))) co_return false;
            co_return true;
        };
    }
};

}  // namespace zelvo::testing
