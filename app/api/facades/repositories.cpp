/*
 * Writes the remembered sign-in identity and method to the preference store, and builds bug-report
 * requests. Both public savers go through one helper, which turns a missing store or a failed
 * write into an exception.
 */
#include "app/api/facades/repositories.h"

#include "engine/core/errors.h"
#include "engine/platform/preference_store.h"

namespace zelvo {

void AuthIdentityStore::saveIdentity(const std::optional<std::string>& identity) { save("auth_identity", identity); }

void AuthIdentityStore::saveAuthMethod(const std::optional<std::string>& method) { save("auth_method", method); }

// A missing store is reported here, at the first save, since the constructor accepts a null
// pointer.
void AuthIdentityStore::save(const char* key, const std::optional<std::string>& value) {
    if (!preferences_) throw StateError("no preference store");
    // No value and an empty value differ: none removes the entry, while "" is written as an empty
    // string.
    const bool written = value ? preferences_->setString(key, *value) : preferences_->remove(key);
    if (!written) throw PlatformError("preferences_error", std::string("could not write ") + key);
}

// All seven parameters are strings, so a wrong order compiles. They run alphabetically, from
// appVersion to title, and not in the order of the setters below.
usermanager::CreateBugReportRequest makeCreateBugReportRequest(std::string appVersion, std::string buildNumber,
                                                               std::string category, std::string description,
                                                               std::string diagnosticsJson, std::string platform,
                                                               std::string title) {
    usermanager::CreateBugReportRequest request;
    request.set_title(std::move(title));
    request.set_description(std::move(description));
    request.set_category(std::move(category));
    request.set_platform(std::move(platform));
    request.set_app_version(std::move(appVersion));
    request.set_build_number(std::move(buildNumber));
    request.set_diagnostics_json(std::move(diagnosticsJson));
    return request;
}

}  // namespace zelvo
