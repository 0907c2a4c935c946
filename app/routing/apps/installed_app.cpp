/*
 * Turns one loosely typed channel map into an InstalledApp and holds the text helpers the
 * discovery shares. fromJson picks the first usable key for each field, brings its value to
 * trimmed text through textFormOf, and hands the icon to decodeIconBase64. Bad or absent values
 * end as empty or none, so a caller that needs an id has to test for an empty one itself.
 */
#include "app/routing/apps/installed_app.h"

#include <charconv>
#include <initializer_list>

#include <QString>

#include "engine/core/text.h"

namespace zelvo {
namespace {

// A null value counts as absent, an empty string does not: {"id": null, "packageName": "a.b"}
// gives "a.b", while {"id": "", "packageName": "a.b"} gives the empty id.
const EncodableValue* firstPresent(const EncodableMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const EncodableValue* v = map.find(key);
        if (v && !v->isNull()) return v;
    }
    return nullptr;
}

std::optional<std::string> nonBlank(const EncodableMap& map, const char* key) {
    const EncodableValue* v = firstPresent(map, {key});
    if (!v) return std::nullopt;
    const std::string text = trimmed(textFormOf(*v).value_or(""));
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string lowerCased(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

std::optional<std::string> textFormOf(const EncodableValue& value) {
    if (value.isNull()) return std::nullopt;
    if (const std::string* s = value.asString()) return *s;
    if (auto b = value.asBool()) return *b ? "true" : "false";
    if (auto i = value.asInteger()) return std::to_string(*i);
    if (auto d = value.asDouble()) {
        char buffer[64];
        // Writes the shortest digits that read back as the same double, whatever the locale: 0.5
        // gives "0.5" and 2.0 gives "2".
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        if (ec == std::errc()) return std::string(buffer, end);
    }
    return value.debugText();
}

std::string InstalledApp::key() const { return lowerCased(id); }

InstalledApp InstalledApp::fromJson(const EncodableMap& map) {
    InstalledApp app;
    if (const EncodableValue* id = firstPresent(map, {"id", "packageName", "bundleId"}))
        app.id = trimmed(textFormOf(*id).value_or(""));
    if (const EncodableValue* name = firstPresent(map, {"name", "appName"})) app.name = trimmed(textFormOf(*name).value_or(""));
    // Must follow the reading of the id, which it copies.
    if (app.name.empty()) app.name = app.id;
    app.detail = nonBlank(map, "detail");
    app.path = nonBlank(map, "path");
    app.iconUrl = nonBlank(map, "iconUrl");
    if (const EncodableValue* icon = map.find("iconBase64")) app.iconBytes = decodeIconBase64(*icon);
    const EncodableValue* system = firstPresent(map, {"systemApp"});
    // Asked only when "systemApp" is absent or null, so a "systemApp" of false wins over an
    // "isSystemApp" of true.
    if (!system) system = firstPresent(map, {"isSystemApp"});
    app.systemApp = system && system->asBool() == true;
    return app;
}

std::optional<QByteArray> decodeIconBase64(const EncodableValue& value) {
    const std::string* text = value.asString();
    if (!text) return std::nullopt;
    const QByteArray raw = QByteArray::fromStdString(*text).trimmed();
    if (raw.isEmpty()) return std::nullopt;
    // By default Qt skips characters outside the alphabet and returns whatever is left; this
    // option makes them an error. The trim above keeps a trailing newline from being one.
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

}  // namespace zelvo
