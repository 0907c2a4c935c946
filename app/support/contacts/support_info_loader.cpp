/*
 * Keeps the card's information matched to one wanted language. Setting a language records it and
 * starts a coroutine, which compares its own code with that record once the answer is in and drops
 * an outdated result.
 */
#include "app/support/contacts/support_info_loader.h"

#include <algorithm>

#include "app/support/contacts/support_contacts_service.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

std::string languagePart(std::string code) {
    // Done before the cut so one separator is enough: "pt_BR" becomes "pt-br", then "pt". Without
    // a "-" the whole code is kept.
    std::replace(code.begin(), code.end(), '_', '-');
    code = toLowerAscii(trim(code));
    return code.substr(0, code.find('-'));
}

}  // namespace

std::string resolveSupportLocale(const std::optional<std::string>& selectedLocale, const std::string& textsLocaleName) {
    if (selectedLocale && !trim(*selectedLocale).empty()) return languagePart(*selectedLocale);
    return languagePart(textsLocaleName);
}

SupportInfoLoader::SupportInfoLoader(SupportContactsService& service, std::function<void()> onChanged)
    : service_(service), onChanged_(std::move(onChanged)) {}

void SupportInfoLoader::setSupportLocale(const std::string& code) {
    const std::string language = toLowerAscii(trim(code)).substr(0, toLowerAscii(trim(code)).find('-'));
    if (language.empty() || language == supportLocale_) return;
    // Recorded before the load starts, since the load compares its code with this field.
    supportLocale_ = language;
    spawn(loadSupportInfo(language), "SupportInfoLoader.loadSupportInfo");
}

QCoro::Task<> SupportInfoLoader::loadSupportInfo(std::string code) {
    // Taken before the first suspension, while the loader surely exists.
    const auto alive = alive_.token();
    loading_ = true;
    if (onChanged_) onChanged_();
    auto fetching = service_.fetchSupportInfo(code);
    auto outcome = co_await settle(std::move(fetching));
    // The token is tested first: if the loader is gone, its members must not be read.
    if (!alive || supportLocale_ != code) co_return;  // a newer load sets both fields
    info_ = outcome.ok() ? std::move(outcome).value() : service_.defaultSupportInfo(code);
    loading_ = false;
    if (onChanged_) onChanged_();
}

}  // namespace zelvo
