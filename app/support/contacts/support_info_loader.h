// The support card's information in the UI's language, for the settings screen: it loads again only
// when the language code changes, falls back to the built-in information without a message, and
// applies an answer only while its language is still the wanted one (the last chosen language wins
// whatever the order of the answers). Nothing is stored on disk.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/support/contacts/support_info.h"
#include "engine/async/alive_guard.h"

namespace zelvo {

class SupportContactsService;

// The language code the support card asks for: the chosen language when there is one, else that of
// the texts shown; in both cases "_" read as "-", the part before the first "-", lower-cased.
std::string resolveSupportLocale(const std::optional<std::string>& selectedLocale, const std::string& textsLocaleName);

class SupportInfoLoader {
public:
    // `onChanged` runs after every change of loading() or info().
    SupportInfoLoader(SupportContactsService& service, std::function<void()> onChanged);

    // Trims, lower-cases and cuts `code` before its first "-"; an empty code or the current one does
    // nothing; otherwise it becomes the wanted language and a load starts.
    void setSupportLocale(const std::string& code);
    QCoro::Task<> loadSupportInfo(std::string code);

    const std::string& supportLocale() const { return supportLocale_; }
    const std::optional<SupportInfo>& info() const { return info_; }
    bool loading() const { return loading_; }

private:
    SupportContactsService& service_;
    std::function<void()> onChanged_;
    std::string supportLocale_;
    std::optional<SupportInfo> info_;
    bool loading_ = false;
    AliveGuard alive_;
};

}  // namespace zelvo
