/*
 * Builds the list of update hosts from the settings and decides whether an address belongs to one
 * of them. The settings validator and from() split the text with the same function, so what was
 * validated is what gets compared.
 */
#include "app/shell/services/update/update_sources.h"

#include <algorithm>

#include <QUrl>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

std::vector<std::string> hostList(const std::string& text) {
    std::vector<std::string> hosts;
    // Blank parts are dropped: "A, ,b," gives "a" and "b".
    for (auto part : split(text, ','))
        if (auto host = toLowerAscii(trim(part)); !host.empty()) hosts.push_back(host);
    return hosts;
}

}  // namespace

const SettingDefinitions& UpdateSources::settingDefinitions() {
    static const SettingDefinitions definitions = {
        {"update_hosts", "updates.zelvo.app", SettingKind::text, false,
         [](const std::string& value) {
             for (const auto& host : hostList(value)) {
                 // The name must come back from the parser unchanged. "example:8080" comes back as
                 // "example" and is refused, as is a name with a path attached. An empty list
                 // passes.
                 const QUrl probe(QString::fromStdString("https://" + host + "/"), QUrl::StrictMode);
                 if (!probe.isValid() || probe.host().toLower().toStdString() != host)
                     throw FormatError("not a host name: " + host);
             }
         }},
        {"update_trust_roots_file", "", SettingKind::filePath},
    };
    return definitions;
}

UpdateSources UpdateSources::from(const RuntimeSettings& settings) {
    UpdateSources sources;
    sources.hosts = hostList(settings.value("update_hosts"));
    sources.trustRootsPem = settings.fileTextOf("update_trust_roots_file");
    return sources;
}

bool UpdateSources::allows(const std::string& url) const {
    return allows(QUrl(QString::fromStdString(trimmed(url)), QUrl::StrictMode));
}

bool UpdateSources::allows(const QUrl& url) const {
    if (!url.isValid() || url.scheme().toLower() != "https") return false;
    const std::string host = url.host().toLower().toStdString();
    // Whole names are compared, so a subdomain of a listed host is not allowed unless listed
    // itself; the port plays no part.
    return !host.empty() && std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

}  // namespace zelvo
