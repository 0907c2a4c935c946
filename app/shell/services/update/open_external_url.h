// Opens an address a server gave us (the policy's update and support addresses) in the browser.
// Only https addresses are opened: anything else (file:, custom schemes, plain http) is refused and
// logged, so a server answer cannot open local files or other applications.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

class UrlOpener;

// What opens an address for the update prompts: true when the browser took it.
using ExternalUrlOpener = std::function<QCoro::Task<bool>(std::string url)>;

// The address, trimmed, parsed strictly: false when it does not parse or is not https; else what
// `opener` answers.
QCoro::Task<bool> openExternalUrl(UrlOpener& opener, std::string url);

// openExternalUrl over `opener`, which it keeps alive.
ExternalUrlOpener externalUrlOpener(std::shared_ptr<UrlOpener> opener);

}  // namespace zelvo
