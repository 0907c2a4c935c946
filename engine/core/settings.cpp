#include "engine/core/settings.h"

#include <QFile>
#include <QSettings>
#include <algorithm>

#include "engine/core/errors.h"

#ifndef ZELVO_DISTRIBUTION_CHANNEL
#define ZELVO_DISTRIBUTION_CHANNEL "direct"
#endif
#ifndef ZELVO_ENVIRONMENT_NAME
#define ZELVO_ENVIRONMENT_NAME "production"
#endif
#ifndef ZELVO_SUPPORT_CHAT_URL_OVERRIDE
#define ZELVO_SUPPORT_CHAT_URL_OVERRIDE ""
#endif

namespace zelvo {

const BuildSettings& BuildSettings::current() {
    static const BuildSettings settings{ZELVO_DISTRIBUTION_CHANNEL, ZELVO_ENVIRONMENT_NAME,
                                        ZELVO_SUPPORT_CHAT_URL_OVERRIDE};
    return settings;
}

const std::vector<RuntimeSettings::Definition>& RuntimeSettings::definitions() {
    static const std::vector<Definition> defs = {
        {"api_host", "api.zelvo.app", false},
        {"api_port", "443", false},
        // Path of a PEM file with the API's trust roots; empty uses the system's roots.
        {"api_trust_roots_file", "", false},
        // The tunnel configuration's built-in fallback server and local inbound. The deployment sets
        // the address and server name; the credentials are secrets.
        {"tunnel_fallback_server_address", "203.0.113.24", false},
        {"tunnel_fallback_server_name", "www.zelvo.app", false},
        {"tunnel_fallback_user_id", "6f3a9e27-c41b-4d8e-92f0-57b1e3ac8d64", true},
        {"tunnel_fallback_public_key", "Tq2Nh7VcZp4Rk9Lw_s3Bx8Fd6Jm1Ye5Gu0Hn-aKrPtE", true},
        {"tunnel_fallback_short_id", "9e4c2d85b61f7a3e", true},
        {"tunnel_local_inbound_password", "947201", true},
        // Comma-separated: first IPv4, second IPv4, first IPv6, second IPv6 of one public DNS service.
        {"tunnel_protected_dns_resolvers", "1.1.1.1,1.0.0.1,2606:4700:4700::1111,2606:4700:4700::1001", false},
        {"tunnel_push_gateway_host", "courier.push.apple.com", false},
        // Public service answering HTTPS on "/", asked after a VPN start and stop.
        {"ip_echo_host", "api.ipify.org", false},
        {"ip_echo_port", "443", false},
        // Path of a PEM file with the IP-echo service's trust roots; empty uses the system's roots.
        {"ip_echo_trust_roots_file", "", false},
        // Routes that always bypass the tunnel: one fixed /32 and the service's own hosts (comma-separated).
        {"tunnel_excluded_fixed_route", "203.0.113.7/32", false},
        {"tunnel_excluded_hosts",
         "zelvo.app,api.zelvo.app,account.zelvo.app,go.zelvo.app,zelvo.io,api.zelvo.io,account.zelvo.io,go.zelvo.io",
         false},
    };
    return defs;
}

namespace {
const RuntimeSettings::Definition* findDefinition(const std::string& key) {
    const auto& defs = RuntimeSettings::definitions();
    auto it = std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.key == key; });
    return it == defs.end() ? nullptr : &*it;
}
}  // namespace

RuntimeSettings::RuntimeSettings() {
    for (const auto& d : definitions()) values_[d.key] = d.defaultValue;
}

RuntimeSettings RuntimeSettings::load(const std::string& path) {
    if (!QFile::exists(QString::fromStdString(path)))
        throw FormatError("settings file not found: " + path);
    RuntimeSettings settings;
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) throw FormatError("settings file is not valid INI: " + path);
    for (const QString& fullKey : ini.allKeys()) {
        QString key = fullKey;
        if (key.startsWith("zelvo/")) key = key.mid(6);
        const std::string k = key.toStdString();
        if (!findDefinition(k)) throw FormatError("unknown setting \"" + k + "\" in " + path);
        // QSettings reads an unquoted "a,b" as a list; such settings are comma-separated text.
        const QVariant raw = ini.value(fullKey);
        const QString text = raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(",") : raw.toString();
        settings.values_[k] = text.toStdString();
    }
    return settings;
}

RuntimeSettings RuntimeSettings::fromEnvironment() {
    const QByteArray path = qgetenv("ZELVO_SETTINGS_FILE");
    if (path.isEmpty()) return RuntimeSettings();
    return load(path.toStdString());
}

std::string RuntimeSettings::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) throw StateError("unknown setting \"" + key + "\"");
    return it->second;
}

int RuntimeSettings::intValue(const std::string& key) const {
    const std::string text = value(key);
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size()) throw FormatError("");
        return v;
    } catch (...) {
        throw FormatError("setting \"" + key + "\" is not a number: " + text);
    }
}

void RuntimeSettings::set(const std::string& key, std::string value) {
    if (!findDefinition(key)) throw StateError("unknown setting \"" + key + "\"");
    fileTexts_.erase(key);
    values_[key] = std::move(value);
}

std::string RuntimeSettings::fileTextOf(const std::string& key) const {
    if (auto cached = fileTexts_.find(key); cached != fileTexts_.end()) return cached->second;
    const std::string path = value(key);
    if (path.empty()) return {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw FormatError("cannot read the file of setting \"" + key + "\": " + path);
    return fileTexts_[key] = file.readAll().toStdString();
}

std::string RuntimeSettings::describe() const {
    std::string out;
    for (const auto& d : definitions()) {
        out += d.key + "=" + (d.sensitive ? std::string("<redacted>") : value(d.key)) + "\n";
    }
    return out;
}

}  // namespace zelvo
